/*
 * Implements the process-wide Application: built-in settings come from the locale and default
 * folders, LoadSettings replaces them from config.cfg in DataFolder() and records whether the file
 * may be written back, and SaveSettings writes only when that is allowed. Settings are read and
 * replaced as whole copies under settingsLock_.
 */
#include "app/core/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/core/password_protection.h"
#include "app/core/settings_file.h"
#include "base/own_file.h"
#include "base/safe_file_write.h"
#include "base/text.h"

namespace orvx {
namespace {

std::string ConfigPath() {
    return WideToAnsi(DataFolder()) + "config.cfg";
}

void Tell(const std::string& line) {
    std::fprintf(stderr, "orvx: %s\n", line.c_str());
}

int OpenOwnInstanceFile() {
    std::string folder = UserRuntimeFolder();
    if (folder.empty())
        folder = "/tmp";
    std::string problem;
    const int fd = OpenInstanceFile(folder, &problem);
    // A failure is only told; the program runs on with -1 kept as instanceFile_.
    if (fd < 0)
        Tell("cannot hold the instance file " + InstanceFilePath(folder) + ": " + problem);
    return fd;
}

}  // namespace

std::string InstanceFilePath(const std::string& folder) {
    return folder + "/OVLumivex-" + std::to_string(getuid());
}

int OpenInstanceFile(const std::string& folder, std::string* problem) {
    // O_CREAT with 0600 gives a new file to its owner only; read-only access suffices, as the
    // descriptor is only held open.
    return OpenOwnRegularFile(InstanceFilePath(folder), O_RDONLY | O_CREAT, 0600, problem);
}

int32_t DefaultLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || value[0] == '\0')
            continue;
        // The first set, non-empty variable decides alone: LC_ALL=en_US with LANG=zh_CN gives 1,
        // LANG=zh_CN.UTF-8 alone gives 0. Only the prefix is tested.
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

Application::Application() : settings_(BuiltInSettings()), instanceFile_(OpenOwnInstanceFile()) {}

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

// Settings() copies under the lock, so the emptiness test and the returned folder come from one
// snapshot.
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
    CreateFolderPath(WideToAnsi(DataFolder()), 0700);
    const std::string keyPath = PasswordProtector::DefaultKeyPath();
    for (const std::string& removed : RemoveLeftoverTemporaryFiles(keyPath))
        Tell("removed " + removed + ", left over by an interrupted save");
    PasswordProtector protector(keyPath);
    std::vector<std::string> notes;
    // The current values, built-in at this point, are passed so a missing or unparsable file keeps
    // them; notes gathers what happened to the file.
    const SettingsAtStart start = LoadSettingsAtStart(ConfigPath(), Settings(), protector, &notes);
    for (const std::string& note : notes)
        Tell(note);
    SetSettings(start.values);
    // mayWrite governs every later SaveSettings in this run; nothing here sets it back to true.
    settingsFileWritable_ = start.mayWrite;
}

bool Application::SaveSettings() {
    // A file that could not be read, or not kept aside, holds the user's settings still.
    if (!settingsFileWritable_)
        return false;
    const std::string folder = WideToAnsi(DataFolder());
    // Created here too, owner-only, so a save still finds its folder if it went away after
    // LoadSettings.
    CreateFolderPath(folder, 0700);
    PasswordProtector protector(PasswordProtector::DefaultKeyPath());
    return SaveSettingsFile(ConfigPath(), Settings(), protector, nullptr);
}

}  // namespace orvx
