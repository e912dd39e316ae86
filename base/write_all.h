// Writing a whole buffer to a file descriptor: write() may take less than it was given, or be
// interrupted by a signal; WriteAll goes on until every byte is written or a real error stops
// it. Any thread.
#pragma once

#include <cstddef>

namespace orvx {

// True when all length bytes were written. false with errno set otherwise (a write that takes
// nothing at all counts as EIO).
bool WriteAll(int fd, const void* data, size_t length);

}  // namespace orvx
