// Writing a whole buffer to a file descriptor: write() may take less than it was given, or be
// interrupted by a signal; WriteAll and WriteAllAt go on until every byte is written or a real
// error stops them. Any thread.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

namespace orvx {

// The call that writes some bytes, as write(2); tests pass their own to inject a short write,
// EINTR or ENOSPC.
using WriteCall = ssize_t (*)(int fd, const void* data, size_t length);

// True when all length bytes were written at the file's position. false with errno set
// otherwise (a write that takes nothing at all counts as EIO).
bool WriteAll(int fd, const void* data, size_t length, WriteCall write = &::write);

// As WriteAll, at offset from the file's start (pwrite: the file's position does not move).
bool WriteAllAt(int fd, const void* data, size_t length, off_t offset);

}  // namespace orvx
