#include "base/unique_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvx {

namespace {

// Far more than two recordings or snapshots within one millisecond ever need; the bound only
// keeps a folder full of such names from turning into an endless loop.
constexpr int kMaxNumberedNames = 10000;

}  // namespace

std::string NumberedPath(const std::string& wantedPath, int n) {
    if (n < 2)
        return wantedPath;
    const size_t slash = wantedPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = wantedPath.rfind('.');
    if (dot == std::string::npos || dot <= nameStart)
        dot = wantedPath.size();
    return wantedPath.substr(0, dot) + "_" + std::to_string(n) + wantedPath.substr(dot);
}

UniqueFile CreateUniqueFile(const std::string& wantedPath) {
    UniqueFile file;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = NumberedPath(wantedPath, n);
        int fd = -1;
        do {
            fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            file.fd = fd;
            file.path = candidate;
            return file;
        }
        if (errno != EEXIST) {
            file.failure = ErrnoFailure("create", wantedPath, errno);
            return file;
        }
    }
    file.failure = ErrnoFailure("create", wantedPath, EEXIST);
    return file;
}

}  // namespace orvx
