#include "app/core/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "app/core/password_protection.h"
#include "app/core/settings_file.h"
#include "capture/media/text.h"

namespace orvx {
namespace {

std::string ConfigPath() {
    return WideToAnsi(DataFolder()) + "config.cfg";
}

// The per-user counterpart of the named event the program holds while it runs. Nothing ever
// tests it: a second start runs as a second instance.
int OpenInstanceFile() {
    std::string folder = UserRuntimeFolder();
    if (folder.empty())
        folder = "/tmp";
    const std::string path = folder + "/OVLumivex-" + std::to_string(getuid());
    return open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

int32_t DefaultLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0')
            continue;
        return std::string_view(value).starts_with("zh") ? 0 : 1;
    }
    return 1;
}

Application& Application::Instance() {
    // A function-local static is constructed exactly once even when threads race here; it is
    // never destroyed, so worker threads may still use it while the process exits.
    static Application* const instance = new Application();
    return *instance;
}

Application::Application() : settings_(BuiltInSettings()), instanceFile_(OpenInstanceFile()) {}

SettingsValues Application::BuiltInSettings() {
    SettingsValues values;
    values.language = DefaultLanguage();
    values.videoFolder = DefaultVideoFolder();
    values.pictureFolder = DefaultPictureFolder();
    return values;
}

SettingsValues Application::Settings() const {
    std::lock_guard guard(settingsLock_);
    return settings_;
}

std::u16string Application::VideoFolderForFiles() const {
    const std::u16string folder = Settings().videoFolder;
    return folder.empty() ? DefaultVideoFolder() : folder;
}

std::u16string Application::PictureFolderForFiles() const {
    const std::u16string folder = Settings().pictureFolder;
    return folder.empty() ? DefaultPictureFolder() : folder;
}

void Application::SetSettings(const SettingsValues& values) {
    std::lock_guard guard(settingsLock_);
    settings_ = values;
}

void Application::LoadSettings() {
    PasswordProtector protector(PasswordProtector::DefaultKeyPath());
    SetSettings(LoadSettingsFile(ConfigPath(), Settings(), protector));
    SaveSettings();
}

bool Application::SaveSettings() {
    const std::string folder = WideToAnsi(DataFolder());
    CreateFolderPath(folder, 0700);
    PasswordProtector protector(PasswordProtector::DefaultKeyPath());
    return SaveSettingsFile(ConfigPath(), Settings(), protector, nullptr);
}

}  // namespace orvx
