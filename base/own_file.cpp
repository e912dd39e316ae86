/*
 * Checks a path twice: lstat before opening, so a device or FIFO is never opened, and fstat on the
 * open descriptor. Both checks require a regular file owned by the effective user, and every
 * refusal leaves errno at EPERM.
 */
#include "base/own_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvx {
namespace {

int Refuse(std::string* problem, std::string why) {
    *problem = std::move(why);
    errno = EPERM;
    return -1;
}

}  // namespace

std::string WhyNotOwnRegularFile(const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_uid != geteuid())
        return "owned by another user";
    return {};
}

int OpenOwnRegularFile(const std::string& path, int flags, mode_t mode, std::string* problem) {
    struct stat info {};
    // When lstat fails, open decides: it may create the file under O_CREAT or report its own
    // errno.
    if (lstat(path.c_str(), &info) == 0) {
        if (std::string why = WhyNotOwnRegularFile(info); !why.empty())
            return Refuse(problem, std::move(why));
    }
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int cause = errno;
        *problem = std::strerror(cause);
        errno = cause;
        return -1;
    }
    // Something may have taken the name between lstat and open.
    std::string why = fstat(fd, &info) == 0 ? WhyNotOwnRegularFile(info) : std::strerror(errno);
    if (!why.empty()) {
        // The descriptor is closed before Refuse, so close cannot overwrite the EPERM that Refuse
        // sets.
        close(fd);
        return Refuse(problem, std::move(why));
    }
    return fd;
}

}  // namespace orvx
