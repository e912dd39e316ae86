/*
 * Works out the program's folders: the executable's folder, read once from /proc/self/exe unless a
 * test override set under a lock replaces it. DataFolder and the default video and picture folders
 * use that folder only when it is writable and not an installed program's folder; otherwise they
 * fall back to per-user XDG folders. CreateFolderPath builds a path one level at a time.
 */
#include "base/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "base/text.h"

namespace orvx {
namespace {

std::mutex& OverrideLock() {
    static std::mutex lock;
    return lock;
}

std::u16string& ModuleFolderOverride() {
    static std::u16string folder;
    return folder;
}

std::u16string WithTrailingSlash(std::u16string folder) {
    if (folder.empty() || folder.back() != u'/')
        folder.push_back(u'/');
    return folder;
}

std::u16string RealModuleFolder() {
    char buffer[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length; an
    // error (-1) or an empty result falls back to "/".
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return u"/";
    std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    // Keeps everything up to and including the last slash: "/home/u/build/orvx" becomes
    // "/home/u/build/". With no slash the path empties, and WithTrailingSlash turns it into "/".
    path.resize(slash == std::string::npos ? 0 : slash + 1);
    return WithTrailingSlash(AnsiToWide(path));
}

// An installed program keeps its data in the user's folders: system-wide (even when run by
// root, who can write to /usr/bin) and in a prefix of the user's own, such as
// `cmake --install build --prefix ~/.local`, whose programs land in PREFIX/bin. A build or an
// unpacked copy elsewhere keeps its data beside itself.
bool IsInstalledProgramFolder(const std::u16string& folder) {
    // "/home/u/.local/bin/" matches no prefix but ends in "/bin/", so it counts as installed;
    // "/home/u/build/" does not.
    for (const char16_t* prefix : {u"/usr/", u"/opt/", u"/bin/", u"/sbin/", u"/snap/"}) {
        if (folder.starts_with(prefix))
            return true;
    }
    return folder == u"/" || folder.ends_with(u"/bin/");
}

bool ExeFolderIsWritable() {
    const std::u16string folder = ModuleFolder();
    // The installed check comes first, so a /usr/bin that root can write still sends data to the
    // user's folders.
    return !IsInstalledProgramFolder(folder) && IsWritableFolder(WideToAnsi(folder));
}

// QStandardPaths follows ~/.config/user-dirs.dirs and falls back to ~/Videos, ~/Pictures.
std::u16string XdgUserFolder(QStandardPaths::StandardLocation location) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty())
        return {};
    return WithTrailingSlash(folder.toStdU16String());
}

}  // namespace

std::u16string ModuleFolder() {
    {
        // The lock covers only the override; the static below is initialised once, with thread
        // safety from the language.
        std::lock_guard guard(OverrideLock());
        if (!ModuleFolderOverride().empty())
            return ModuleFolderOverride();
    }
    // The executable does not move while the process runs.
    static const std::u16string folder = RealModuleFolder();
    return folder;
}

void SetModuleFolderForTesting(const std::u16string& folder) {
    std::lock_guard guard(OverrideLock());
    // An empty folder clears the override, so ModuleFolder returns the real folder again; any
    // other folder gets a trailing slash if it lacks one.
    ModuleFolderOverride() = folder.empty() ? folder : WithTrailingSlash(folder);
}

std::u16string UserConfigFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored. "/home/u/.cfg" gives "/home/u/.cfg/orvx/".
    if (configHome != nullptr && configHome[0] == '/') {
        return WithTrailingSlash(AnsiToWide(configHome)) + u"orvx/";
    }
    const char* home = std::getenv("HOME");
    // When HOME is unset or relative, the result is "/tmp/.config/orvx/".
    const std::string base = home != nullptr && home[0] == '/' ? home : "/tmp";
    return WithTrailingSlash(AnsiToWide(base)) + u".config/orvx/";
}

std::u16string DataFolder() {
    return ExeFolderIsWritable() ? ModuleFolder() : UserConfigFolder();
}

std::u16string DefaultVideoFolder() {
    if (ExeFolderIsWritable())
        return ModuleFolder() + u"video/";
    // Empty when Qt reports no location.
    return XdgUserFolder(QStandardPaths::MoviesLocation);
}

std::u16string DefaultPictureFolder() {
    if (ExeFolderIsWritable())
        return ModuleFolder() + u"picture/";
    return XdgUserFolder(QStandardPaths::PicturesLocation);
}

std::string UserRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    return runtime;
}

bool IsWritableFolder(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Creating files in a directory needs both write and search permission.
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

bool CreateFolderPath(const std::string& folder, unsigned mode) {
    if (folder.empty())
        return false;
    // The search starts at index 1 to skip the root slash. For "/a/b/c" it makes "/a", then
    // "/a/b", then the whole path once find returns npos; EEXIST means that level is already
    // there.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos)
            break;
    }
    // EEXIST is also reported for a plain file in the way, so only this stat confirms that a
    // directory exists.
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace orvx
