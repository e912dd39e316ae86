#include "base/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orvx {
namespace {

// A temporary file, removed at the end.
class ScratchFile {
public:
    ScratchFile() {
        char name[] = "/tmp/orvx-write-all-XXXXXX";
        fd_ = mkostemp(name, O_CLOEXEC);
        path_ = name;
    }
    ~ScratchFile() {
        if (fd_ >= 0)
            close(fd_);
        unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    std::string Contents() const {
        std::string bytes(4096, '\0');
        const ssize_t got = pread(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes;
    }

private:
    int fd_ = -1;
    std::string path_;
};

// Injected write calls: each script answers the calls one after the other, then writes whole.
int gCall = 0;
ssize_t ThreeBytesAtATime(int fd, const void* data, size_t length) {
    return ::write(fd, data, length < 3 ? length : 3);
}
ssize_t InterruptedEveryOtherCall(int fd, const void* data, size_t length) {
    if (gCall++ % 2 == 0) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, length < 4 ? length : 4);
}
ssize_t ShortThenFull(int fd, const void* data, size_t length) {
    if (gCall++ == 0)
        return ::write(fd, data, length < 5 ? length : 5);
    errno = ENOSPC;
    return -1;
}
ssize_t TakesNothing(int, const void*, size_t) {
    return 0;
}

TEST(WriteAll, GoesOnAfterShortAndInterruptedWritesAndStopsAtARealError) {
    const std::string text = "0123456789abcdef";
    const struct {
        const char* name;
        WriteCall write;
        bool ok;
        int error;
        std::string written;
    } cases[] = {
        {"system write", &::write, true, 0, text},
        {"three bytes at a time", ThreeBytesAtATime, true, 0, text},
        {"interrupted every other call", InterruptedEveryOtherCall, true, 0, text},
        {"disk full after a short write", ShortThenFull, false, ENOSPC, "01234"},
        {"a write that takes nothing", TakesNothing, false, EIO, ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ScratchFile file;
        ASSERT_GE(file.fd(), 0) << std::strerror(errno);
        gCall = 0;
        errno = 0;
        EXPECT_EQ(WriteAll(file.fd(), text.data(), text.size(), row.write), row.ok);
        if (!row.ok) {
            EXPECT_EQ(errno, row.error) << std::strerror(errno);
        }
        EXPECT_EQ(file.Contents(), row.written);
    }
}

TEST(WriteAll, AtAnOffsetWritesThereAndLeavesTheRestAndThePosition) {
    ScratchFile file;
    ASSERT_GE(file.fd(), 0) << std::strerror(errno);
    ASSERT_TRUE(WriteAll(file.fd(), "aaaaaaaaaa", 10));
    ASSERT_TRUE(WriteAllAt(file.fd(), "XYZ", 3, 4));
    EXPECT_EQ(file.Contents(), "aaaaXYZaaa");
    EXPECT_EQ(lseek(file.fd(), 0, SEEK_CUR), 10);
    ASSERT_TRUE(WriteAllAt(file.fd(), "end", 3, 12));  // past the end: a hole, then the bytes
    EXPECT_EQ(file.Contents(), std::string("aaaaXYZaaa\0\0end", 15));
}

TEST(WriteAll, ReportsTheSystemErrorOfABadDescriptor) {
    errno = 0;
    EXPECT_FALSE(WriteAll(-1, "x", 1));
    EXPECT_EQ(errno, EBADF);
    errno = 0;
    EXPECT_FALSE(WriteAllAt(-1, "x", 1, 0));
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace orvx
