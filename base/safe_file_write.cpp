/*
 * Writes a whole replacement file into a mkostemp-made sibling, fsyncs it, renames it over the
 * target and then fsyncs the folder. Write, fsync and rename go through a FileWriteCalls table so
 * they can be swapped. Every failure path returns through Fail with one error text.
 * RemoveLeftoverTemporaryFiles scans the same folder for names of exactly the temporary pattern
 * and unlinks the old, owned, regular ones.
 */
#include "base/safe_file_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/own_file.h"
#include "base/write_all.h"

namespace orvx {
namespace {

// Thin wrappers, so the default table holds plain function pointers.
ssize_t SystemWrite(int fd, const void* data, size_t length) {
    return ::write(fd, data, length);
}
int SystemFsync(int fd) {
    return ::fsync(fd);
}
int SystemRename(const char* from, const char* to) {
    return std::rename(from, to);
}

// Always returns false, so a failure path can end with return Fail(...).
bool Fail(std::string* error, const std::string& path, int cause) {
    if (error != nullptr)
        *error = "cannot write " + path + ": " + std::strerror(cause);
    return false;
}

// The rename itself must reach the disk too, or a power cut can bring back the old name.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // The trailing slash is kept: "/a/b.cfg" gives "/a/", and a bare "b.cfg" gives ".".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is left unsynced; the rename has already happened, so the
    // save still reports success.
    if (fd < 0)
        return;
    ::fsync(fd);
    close(fd);
}

}  // namespace

const FileWriteCalls& SystemFileWriteCalls() {
    static const FileWriteCalls calls{SystemWrite, SystemFsync, SystemRename};
    return calls;
}

bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error,
                         const FileWriteCalls& calls) {
    std::string temporaryName = path + ".tmp-XXXXXX";
    // mkostemp rewrites the six X in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> nameBuffer(temporaryName.begin(), temporaryName.end());
    nameBuffer.push_back('\0');
    const int fd = mkostemp(nameBuffer.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(error, path, errno);
    temporaryName = nameBuffer.data();

    struct stat previous {};
    // Only the permission bits of an existing target are carried over; a target stat cannot find
    // gives 0644.
    const mode_t mode = stat(path.c_str(), &previous) == 0 ? (previous.st_mode & 07777) : 0644;
    fchmod(fd, mode);

    int cause = 0;
    // The first cause wins: errno from a failed write or fsync is kept even if close fails too,
    // and rename is tried only when everything before it succeeded.
    if (!WriteAll(fd, bytes.data(), bytes.size(), calls.write) || calls.fsync(fd) != 0)
        cause = errno;
    if (close(fd) != 0 && cause == 0)
        cause = errno;
    if (cause == 0 && calls.rename(temporaryName.c_str(), path.c_str()) != 0)
        cause = errno;
    if (cause != 0) {
        // The temporary file is removed on each failure, so the target keeps its old contents.
        unlink(temporaryName.c_str());
        return Fail(error, path, cause);
    }
    SyncFolderOf(path);
    return true;
}

std::vector<std::string> RemoveLeftoverTemporaryFiles(const std::string& path,
                                                      std::chrono::seconds quietTime) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    // For "/a/b.cfg" the prefix is "b.cfg.tmp-", 10 characters, so a match must be exactly 16
    // characters long.
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp-";
    constexpr size_t kSuffixLength = 6;  // the XXXXXX that mkostemp fills in
    std::vector<std::string> removed;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return removed;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kSuffixLength || !name.starts_with(prefix))
            continue;
        const std::string candidate = folder + name;
        struct stat info {};
        // lstat does not follow links, so a symlink under a matching name is judged as a link and
        // skipped.
        if (lstat(candidate.c_str(), &info) != 0 || !WhyNotOwnRegularFile(info).empty() ||
            now - info.st_mtime < quietTime.count()) {
            continue;
        }
        // A name whose unlink fails is left out of the result.
        if (unlink(candidate.c_str()) == 0)
            removed.push_back(candidate);
    }
    closedir(listing);
    return removed;
}

}  // namespace orvx
