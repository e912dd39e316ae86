// The emulator's side of the interposed C library calls (preload_calls.c): which paths and
// descriptors are emulated devices, and the answers for them. Every function may be called
// from any thread, also before main() and after exit() began.
#pragma once

#include <poll.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

// Descriptors below this are tracked in a flat table, so a call on any other descriptor costs
// one load; the emulator's eventfds above it are refused at open (EMFILE).
#define ORVX_V4L2CAM_MAX_FD 65536

// Nonzero when fd is an emulated device's descriptor.
int orvx_v4l2cam_owns_fd(int fd);
// Nonzero when path is an emulated device's node or button node (a cheap test first: most
// paths are not).
int orvx_v4l2cam_owns_path(const char* path);
// For /sys/class/video4linux/videoN[/...] of an emulated camera: 1, with the same path in the
// emulator's sysfs tree in out (a path that names nothing once the camera is pulled). 0 for
// every other path, or when the answer does not fit in capacity.
int orvx_v4l2cam_sys_path(const char* path, char* out, size_t capacity);

// open of an owned path: the new descriptor, or -1 with errno (EACCES, ENOENT, EMFILE...).
int orvx_v4l2cam_open(const char* path, int flags);
// close, dup and ioctl of an owned descriptor, with the C library's result convention.
int orvx_v4l2cam_close(int fd);
int orvx_v4l2cam_dup(int fd);
int orvx_v4l2cam_ioctl(int fd, unsigned long request, void* arg);
// read of an owned descriptor: a button's events (EmulatedButton::Read); EINVAL for a
// video node, which has no read.
long orvx_v4l2cam_read(int fd, void* data, size_t size);
// The file to map for an mmap of an owned descriptor at offset (see EmulatedDevice), or -1
// with errno.
int orvx_v4l2cam_mapping_file(int fd, uint64_t offset, size_t length);
// stat of an owned path or descriptor (a character device of major 81). 0, or -1 with errno
// (ENOENT once unplugged).
int orvx_v4l2cam_stat_path(const char* path, struct stat* out);
int orvx_v4l2cam_stat_fd(int fd, struct stat* out);
// After poll: an unplugged device's descriptors report POLLERR | POLLHUP | POLLPRI (its
// button's POLLERR | POLLHUP), as the kernel's do once the device is gone.
void orvx_v4l2cam_after_poll(struct pollfd* fds, nfds_t count);

#ifdef __cplusplus
}
#endif
