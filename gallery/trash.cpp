/*
 * Moves a file into a desktop trash by rename only. MoveToTrash uses the home trash when it is on
 * the file's device; otherwise it uses .Trash-<uid> at the mount top that MountTop finds.
 * ReserveName claims a free name by exclusively creating its .trashinfo, and then the file is
 * renamed into files/. A failed rename removes the reserved info file again.
 */
#include "gallery/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/folders.h"
#include "base/write_all.h"

namespace orvx::gallery {

namespace {

TrashResult Fail(const std::string& path, const std::string& cause) {
    TrashResult result;
    result.error = "cannot move " + path + " to the trash: " + cause;
    return result;
}

std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/a" has parent "/", and "/a/b" has parent "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The top of the mount that holds path: the last ancestor on the same device.
std::string MountTop(const std::string& path, dev_t device) {
    std::string top = Parent(path);
    while (top != "/") {
        const std::string up = Parent(top);
        struct stat info {};
        // Stops below the first parent on another device or that cannot be read. For
        // /media/usb/DCIM/x.jpg on a mount at /media/usb, the walk ends at /media/usb.
        if (stat(up.c_str(), &info) != 0 || info.st_dev != device)
            break;
        top = up;
    }
    return top;
}

bool MakeTrashFolders(const std::string& trash) {
    return CreateFolderPath(trash + "/files", 0700) && CreateFolderPath(trash + "/info", 0700);
}

std::string Now() {
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // Local time as year-month-dayThour:minute:second, without a zone.
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Creates info/<name>.trashinfo exclusively under a free name; returns the name or "".
std::string ReserveName(const std::string& trash, const std::string& base, const std::string& info,
                        int* cause) {
    // Tries up to 9999 names, with n before the last dot: photo.jpg becomes photo.2.jpg, while
    // archive and .hidden become archive.2 and .hidden.2.
    for (int n = 1; n < 10000; ++n) {
        std::string name = base;
        if (n > 1) {
            const size_t dot = base.rfind('.');
            name = dot == std::string::npos || dot == 0
                       ? base + "." + std::to_string(n)
                       : base.substr(0, dot) + "." + std::to_string(n) + base.substr(dot);
        }
        struct stat existing {};
        // lstat, so a dangling symlink in files/ still counts as taken.
        if (lstat((trash + "/files/" + name).c_str(), &existing) == 0)
            continue;
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // O_EXCL makes the info file the reservation, so two moves at once cannot get the same
        // name.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *cause = errno;
            return {};
        }
        if (!WriteAll(fd, info.data(), info.size())) {
            *cause = errno;
            close(fd);
            unlink(infoPath.c_str());
            return {};
        }
        if (close(fd) != 0) {
            *cause = errno;
            unlink(infoPath.c_str());
            return {};
        }
        return name;
    }
    *cause = EEXIST;
    return {};
}

}  // namespace

std::string DefaultHomeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/share/Trash";
    return {};
}

std::string TrashInfoPathValue(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        // A space becomes %20, and each byte of a multibyte character is encoded on its own.
        if (std::isalnum(byte) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        }
    }
    return out;
}

TrashResult MoveToTrash(const std::string& path, const std::string& homeTrash) {
    if (path.empty() || path[0] != '/')
        return Fail(path, "not an absolute path");
    struct stat file {};
    // lstat, so a symlink is trashed as a link and not as its target.
    if (lstat(path.c_str(), &file) != 0)
        return Fail(path, std::strerror(errno));

    // The home trash when it lives on the file's file system, else the mount's own trash.
    std::string trash;
    std::string recordedPath = path;
    // If the home trash folders cannot be made, or they are on another device, the mount's own
    // trash is used.
    if (!homeTrash.empty() && MakeTrashFolders(homeTrash)) {
        struct stat home {};
        if (stat(homeTrash.c_str(), &home) == 0 && home.st_dev == file.st_dev)
            trash = homeTrash;
    }
    if (trash.empty()) {
        const std::string top = MountTop(path, file.st_dev);
        trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(getuid());
        if (!MakeTrashFolders(trash))
            return Fail(
                path, "no trash on its file system (" + trash + ": " + std::strerror(errno) + ")");
        // In a mount's trash, Path= is relative to the top: /media/usb/DCIM/x.jpg is recorded as
        // DCIM/x.jpg.
        recordedPath = path.substr(top == "/" ? 1 : top.size() + 1);  // relative to the top
    }
    const std::string info =
        "[Trash Info]\nPath=" + TrashInfoPathValue(recordedPath) + "\nDeletionDate=" + Now() + "\n";
    const size_t slash = path.rfind('/');
    int cause = 0;
    const std::string name = ReserveName(trash, path.substr(slash + 1), info, &cause);
    if (name.empty())
        return Fail(path, std::strerror(cause));
    const std::string target = trash + "/files/" + name;
    // rename does not cross file systems, which is why the trash is chosen on the file's own
    // device.
    if (rename(path.c_str(), target.c_str()) != 0) {
        cause = errno;
        unlink((trash + "/info/" + name + ".trashinfo").c_str());
        return Fail(path, std::strerror(cause));
    }
    TrashResult result;
    result.ok = true;
    result.trashedPath = target;
    return result;
}

}  // namespace orvx::gallery
