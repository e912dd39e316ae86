// The C library's own functions behind the ones the emulator interposes (preload_calls.c).
// The emulator's own code calls these, never the interposed names, so its lock files, buffer
// memory and eventfds are plain descriptors to it. Any thread.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int orvx_v4l2cam_real_open(const char* path, int flags, mode_t mode);
int orvx_v4l2cam_real_close(int fd);
int orvx_v4l2cam_real_dup(int fd);
ssize_t orvx_v4l2cam_real_read(int fd, void* data, size_t size);
void* orvx_v4l2cam_real_mmap(void* address, size_t length, int protection, int flags, int fd,
                             off_t offset);
int orvx_v4l2cam_real_munmap(void* address, size_t length);

#ifdef __cplusplus
}

namespace orvx::v4l2cam::libc {
inline int Open(const char* path, int flags, mode_t mode) {
    return orvx_v4l2cam_real_open(path, flags, mode);
}
inline int Close(int fd) {
    return orvx_v4l2cam_real_close(fd);
}
inline ssize_t Read(int fd, void* data, size_t size) {
    return orvx_v4l2cam_real_read(fd, data, size);
}
inline void* Mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    return orvx_v4l2cam_real_mmap(address, length, protection, flags, fd, offset);
}
inline int Munmap(void* address, size_t length) {
    return orvx_v4l2cam_real_munmap(address, length);
}
}  // namespace orvx::v4l2cam::libc
#endif
