#include "base/write_all.h"

#include <cerrno>
#include <cstdint>

namespace orvx {
namespace {

// The one loop behind both writers. writeSome(bytes, count, done) writes some of the count
// bytes at bytes, which lie done bytes into the buffer, as write(2) does.
template <typename WriteSome>
bool WriteLoop(const void* data, size_t length, WriteSome writeSome) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = writeSome(bytes + done, length - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;  // no progress and no error: never loop on it
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t length, WriteCall write) {
    return WriteLoop(data, length, [fd, write](const uint8_t* bytes, size_t count, size_t) {
        return write(fd, bytes, count);
    });
}

bool WriteAllAt(int fd, const void* data, size_t length, off_t offset) {
    return WriteLoop(data, length, [fd, offset](const uint8_t* bytes, size_t count, size_t done) {
        return ::pwrite(fd, bytes, count, offset + static_cast<off_t>(done));
    });
}

}  // namespace orvx
