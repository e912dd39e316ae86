/* The C library calls the emulator interposes when preloaded. For a path or descriptor that is
 * not an emulated device each one calls the C library's own function (found with
 * dlsym(RTLD_NEXT)) with the same arguments, so the rest of the program behaves exactly as
 * without the emulator. Written in C so the definitions match the C library's declarations;
 * compiled without _FORTIFY_SOURCE, whose inline wrappers would clash with them. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "tools/v4l2cam/libc_calls.h"
#include "tools/v4l2cam/preload_core.h"

/* Default visibility keeps these definitions in the library's dynamic symbol table whatever
   visibility the build uses, so that once preloaded they are bound ahead of the C library's. */
#define EXPORT __attribute__((visibility("default")))

/* Looks the next definition up once; a missing one (an old C library without the 64 forms)
 * stays NULL and its callers fail with ENOSYS. */
#define REAL(name, type)                                                 \
    static type real_##name(void) {                                      \
        static void* symbol;                                             \
        void* found = __atomic_load_n(&symbol, __ATOMIC_ACQUIRE);        \
        if (found == NULL) {                                             \
            found = dlsym(RTLD_NEXT, #name);                             \
            __atomic_store_n(&symbol, found, __ATOMIC_RELEASE);          \
        }                                                                \
        type function;                                                   \
        memcpy(&function, &found, sizeof function);                      \
        return function;                                                 \
    }

/* Function-pointer types of the next definitions. The open and openat forms stay variadic like
   their declarations, while the __open_2 family takes no mode. Every stat-style type takes struct
   stat*, and the 64 forms rely on the size check further down. */
typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*open2_fn)(const char*, int);
typedef int (*openat2_fn)(int, const char*, int);
typedef int (*close_fn)(int);
typedef int (*dup_fn)(int);
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef void* (*mmap_fn)(void*, size_t, int, int, int, off_t);
typedef int (*munmap_fn)(void*, size_t);
typedef int (*poll_fn)(struct pollfd*, nfds_t, int);
typedef int (*ppoll_fn)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
typedef int (*stat_fn)(const char*, struct stat*);
typedef int (*fstat_fn)(int, struct stat*);
typedef int (*fstatat_fn)(int, const char*, struct stat*, int);
typedef int (*xstat_fn)(int, const char*, struct stat*);
typedef int (*fxstat_fn)(int, int, struct stat*);
typedef int (*fxstatat_fn)(int, int, const char*, struct stat*, int);
typedef int (*statx_fn)(int, const char*, int, unsigned int, struct statx*);
typedef DIR* (*opendir_fn)(const char*);
typedef ssize_t (*readlink_fn)(const char*, char*, size_t);
typedef ssize_t (*readlinkat_fn)(int, const char*, char*, size_t);
typedef ssize_t (*readlink_chk_fn)(const char*, char*, size_t, size_t);
typedef ssize_t (*readlinkat_chk_fn)(int, const char*, char*, size_t, size_t);
typedef char* (*realpath_fn)(const char*, char*);
typedef char* (*realpath_chk_fn)(const char*, char*, size_t);
typedef char* (*canonicalize_fn)(const char*);
typedef int (*access_fn)(const char*, int);
typedef int (*faccessat_fn)(int, const char*, int, int);
typedef FILE* (*fopen_fn)(const char*, const char*);
typedef ssize_t (*getxattr_fn)(const char*, const char*, void*, size_t);
typedef ssize_t (*listxattr_fn)(const char*, char*, size_t);

/* Each line defines real_<name>() for one interposed name. Two threads may both call dlsym for it,
   but they store the same answer. A NULL answer is not remembered, so the lookup is repeated on
   each later call. The memcpy turns the object pointer that dlsym returns into a function pointer
   without a direct cast. */
REAL(open, open_fn)
REAL(open64, open_fn)
REAL(openat, openat_fn)
REAL(openat64, openat_fn)
REAL(__open_2, open2_fn)
REAL(__open64_2, open2_fn)
REAL(__openat_2, openat2_fn)
REAL(__openat64_2, openat2_fn)
REAL(close, close_fn)
REAL(dup, dup_fn)
REAL(ioctl, ioctl_fn)
REAL(read, read_fn)
REAL(write, write_fn)
REAL(mmap, mmap_fn)
REAL(mmap64, mmap_fn)
REAL(munmap, munmap_fn)
REAL(poll, poll_fn)
REAL(ppoll, ppoll_fn)
REAL(stat, stat_fn)
REAL(stat64, stat_fn)
REAL(lstat, stat_fn)
REAL(lstat64, stat_fn)
REAL(fstat, fstat_fn)
REAL(fstat64, fstat_fn)
REAL(fstatat, fstatat_fn)
REAL(fstatat64, fstatat_fn)
REAL(__xstat, xstat_fn)
REAL(__xstat64, xstat_fn)
REAL(__lxstat, xstat_fn)
REAL(__lxstat64, xstat_fn)
REAL(__fxstat, fxstat_fn)
REAL(__fxstat64, fxstat_fn)
REAL(__fxstatat, fxstatat_fn)
REAL(__fxstatat64, fxstatat_fn)
REAL(statx, statx_fn)
REAL(opendir, opendir_fn)
REAL(readlink, readlink_fn)
REAL(readlinkat, readlinkat_fn)
REAL(__readlink_chk, readlink_chk_fn)
REAL(__readlinkat_chk, readlinkat_chk_fn)
REAL(realpath, realpath_fn)
REAL(__realpath_chk, realpath_chk_fn)
REAL(canonicalize_file_name, canonicalize_fn)
REAL(access, access_fn)
REAL(faccessat, faccessat_fn)
REAL(fopen, fopen_fn)
REAL(fopen64, fopen_fn)
REAL(getxattr, getxattr_fn)
REAL(lgetxattr, getxattr_fn)
REAL(listxattr, listxattr_fn)
REAL(llistxattr, listxattr_fn)

#define MISSING(result) \
    do {                \
        errno = ENOSYS; \
        return result;  \
    } while (0)

static int NeedsMode(int flags) {
    /* O_TMPFILE shares bits with O_DIRECTORY, so the whole mask must match. A mode argument exists
       only with O_CREAT or O_TMPFILE, and reading it otherwise would take a va_arg the caller
       never passed. */
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* An emulated path is absolute; a relative one against a directory is never ours. */
static int OwnsAt(int dirfd, const char* path) {
    (void)dirfd;
    /* dirfd plays no part: only absolute paths are checked, and for those the directory is
       irrelevant. */
    return path != NULL && path[0] == '/' && orvx_v4l2cam_owns_path(path);
}

/* The emulator's sysfs tree stands in for /sys/class/video4linux/videoN... of its cameras:
 * the same path in the tree (written to mapped, PATH_MAX bytes), or path itself. A cheap
 * test first: most paths are not under /sys/class/video4linux. */
static const char* SysPath(const char* path, char* mapped) {
    /* sizeof minus one leaves out the terminator, so any path beginning with the prefix qualifies.
       When orvx_v4l2cam_sys_path reports a match, mapped holds the tree's path; otherwise the
       caller's path is returned as given. */
    static const char prefix[] = "/sys/class/video4linux/video";
    if (path != NULL && strncmp(path, prefix, sizeof prefix - 1) == 0 &&
        orvx_v4l2cam_sys_path(path, mapped, PATH_MAX))
        return mapped;
    return path;
}
/* Declares the buffer in the caller's own scope, so the mapped path lives until the function
   returns. It reassigns the path parameter, so every later test and the forwarded call see the
   mapped path. It can appear only once per function, since it declares mapped_. */
#define MAP_SYS_PATH(path)   \
    char mapped_[PATH_MAX];  \
    path = SysPath(path, mapped_)

/* An empty path (with AT_EMPTY_PATH: the descriptor itself). Apart, so the compiler does not
 * see the declarations' nonnull promise at the comparison. */
static int IsEmptyPath(const char* path) {
    return path == NULL || path[0] == '\0';
}

/* ---- the C library's functions for the emulator's own use ---- */

int orvx_v4l2cam_real_open(const char* path, int flags, mode_t mode) {
    /* These entry points go straight to the next definition with no ownership test, so a
       descriptor the emulator opened for itself never comes back into the emulator. */
    if (real_open() == NULL)
        MISSING(-1);
    return real_open()(path, flags, mode);
}
int orvx_v4l2cam_real_close(int fd) {
    if (real_close() == NULL)
        MISSING(-1);
    return real_close()(fd);
}
int orvx_v4l2cam_real_dup(int fd) {
    if (real_dup() == NULL)
        MISSING(-1);
    return real_dup()(fd);
}
ssize_t orvx_v4l2cam_real_read(int fd, void* data, size_t size) {
    if (real_read() == NULL)
        MISSING(-1);
    return real_read()(fd, data, size);
}
void* orvx_v4l2cam_real_mmap(void* address, size_t length, int protection, int flags, int fd,
                             off_t offset) {
    /* Fails with MAP_FAILED, mmap's own failure value, rather than -1. */
    if (real_mmap() == NULL)
        MISSING(MAP_FAILED);
    return real_mmap()(address, length, protection, flags, fd, offset);
}
int orvx_v4l2cam_real_munmap(void* address, size_t length) {
    if (real_munmap() == NULL)
        MISSING(-1);
    return real_munmap()(address, length);
}

/* ---- open ---- */

#define OPEN_BODY(name)                                          \
    mode_t mode = 0;                                             \
    if (NeedsMode(flags)) {                                      \
        va_list arguments;                                       \
        va_start(arguments, flags);                              \
        mode = va_arg(arguments, mode_t);                        \
        va_end(arguments);                                       \
    }                                                            \
    MAP_SYS_PATH(path);                                          \
    if (OwnsAt(AT_FDCWD, path))                                  \
        return orvx_v4l2cam_open(path, flags);                   \
    if (real_##name() == NULL)                                   \
        MISSING(-1);                                             \
    return real_##name()(path, flags, mode);

/* The mode is read only when the flags promise one. The path is first mapped into the sysfs tree;
   an emulated device path then goes to orvx_v4l2cam_open, which takes no mode, and any other path
   goes to the next open in its mapped form. */
EXPORT int open(const char* path, int flags, ...) {
    OPEN_BODY(open)
}
EXPORT int open64(const char* path, int flags, ...) {
    OPEN_BODY(open64)
}

/* Relative paths never match the sysfs prefix or OwnsAt, so they reach the next openat with dirfd
   unchanged. */
#define OPENAT_BODY(name)                                        \
    mode_t mode = 0;                                             \
    if (NeedsMode(flags)) {                                      \
        va_list arguments;                                       \
        va_start(arguments, flags);                              \
        mode = va_arg(arguments, mode_t);                        \
        va_end(arguments);                                       \
    }                                                            \
    MAP_SYS_PATH(path);                                          \
    if (OwnsAt(dirfd, path))                                     \
        return orvx_v4l2cam_open(path, flags);                   \
    if (real_##name() == NULL)                                   \
        MISSING(-1);                                             \
    return real_##name()(dirfd, path, flags, mode);

EXPORT int openat(int dirfd, const char* path, int flags, ...) {
    OPENAT_BODY(openat)
}
EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
    OPENAT_BODY(openat64)
}

/* This form takes no mode, so only the flags are forwarded, whichever side answers. */
EXPORT int __open_2(const char* path, int flags) {
    MAP_SYS_PATH(path);
    if (OwnsAt(AT_FDCWD, path))
        return orvx_v4l2cam_open(path, flags);
    if (real___open_2() == NULL)
        MISSING(-1);
    return real___open_2()(path, flags);
}
EXPORT int __open64_2(const char* path, int flags) {
    MAP_SYS_PATH(path);
    if (OwnsAt(AT_FDCWD, path))
        return orvx_v4l2cam_open(path, flags);
    if (real___open64_2() == NULL)
        MISSING(-1);
    return real___open64_2()(path, flags);
}
EXPORT int __openat_2(int dirfd, const char* path, int flags) {
    MAP_SYS_PATH(path);
    if (OwnsAt(dirfd, path))
        return orvx_v4l2cam_open(path, flags);
    if (real___openat_2() == NULL)
        MISSING(-1);
    return real___openat_2()(dirfd, path, flags);
}
EXPORT int __openat64_2(int dirfd, const char* path, int flags) {
    MAP_SYS_PATH(path);
    if (OwnsAt(dirfd, path))
        return orvx_v4l2cam_open(path, flags);
    if (real___openat64_2() == NULL)
        MISSING(-1);
    return real___openat64_2()(dirfd, path, flags);
}

/* ---- descriptors ---- */

EXPORT int close(int fd) {
    /* A descriptor the emulator owns is closed by the emulator alone and never reaches the C
       library's close. */
    if (orvx_v4l2cam_owns_fd(fd))
        return orvx_v4l2cam_close(fd);
    if (real_close() == NULL)
        MISSING(-1);
    return real_close()(fd);
}

/* The emulator makes the copy for its own descriptors, so both descriptors lead to the one shared
   open handle. */
EXPORT int dup(int fd) {
    if (orvx_v4l2cam_owns_fd(fd))
        return orvx_v4l2cam_dup(fd);
    if (real_dup() == NULL)
        MISSING(-1);
    return real_dup()(fd);
}

EXPORT int ioctl(int fd, unsigned long request, ...) {
    va_list arguments;
    va_start(arguments, request);
    /* The single argument is read as a pointer and handed unchanged to whichever side answers. */
    void* arg = va_arg(arguments, void*);
    va_end(arguments);
    if (orvx_v4l2cam_owns_fd(fd))
        return orvx_v4l2cam_ioctl(fd, request, arg);
    if (real_ioctl() == NULL)
        MISSING(-1);
    return real_ioctl()(fd, request, arg);
}

/* A button's events; uvcvideo has no read or write: the V4L2 core answers EINVAL. */
EXPORT ssize_t read(int fd, void* data, size_t size) {
    /* Emulated descriptors are read by the emulator; any other goes to the next read. */
    if (orvx_v4l2cam_owns_fd(fd))
        return (ssize_t)orvx_v4l2cam_read(fd, data, size);
    if (real_read() == NULL)
        MISSING(-1);
    return real_read()(fd, data, size);
}

EXPORT ssize_t write(int fd, const void* data, size_t size) {
    /* Fails without asking the emulator: every write to an emulated descriptor gets EINVAL. */
    if (orvx_v4l2cam_owns_fd(fd)) {
        errno = EINVAL;
        return -1;
    }
    if (real_write() == NULL)
        MISSING(-1);
    return real_write()(fd, data, size);
}

/* The offset chooses which buffer's memory to map, as the emulator hands it out. The file it
   returns is mapped from its own start, so the device offset never reaches the real mmap. */
static void* MapDevice(void* address, size_t length, int protection, int flags, int fd,
                       off_t offset) {
    /* videobuf2 maps only shared, readable mappings. */
    if ((flags & MAP_SHARED) == 0 || (protection & PROT_READ) == 0) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    /* A negative answer fails the mapping. The file is not closed here: the emulator keeps it. */
    const int file = orvx_v4l2cam_mapping_file(fd, (uint64_t)offset, length);
    if (file < 0)
        return MAP_FAILED;
    return orvx_v4l2cam_real_mmap(address, length, protection, flags, file, 0);
}

EXPORT void* mmap(void* address, size_t length, int protection, int flags, int fd,
                  off_t offset) {
    if (orvx_v4l2cam_owns_fd(fd))
        return MapDevice(address, length, protection, flags, fd, offset);
    if (real_mmap() == NULL)
        MISSING(MAP_FAILED);
    return real_mmap()(address, length, protection, flags, fd, offset);
}

EXPORT void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                    off_t offset) {
    if (orvx_v4l2cam_owns_fd(fd))
        return MapDevice(address, length, protection, flags, fd, offset);
    if (real_mmap64() == NULL)
        MISSING(MAP_FAILED);
    return real_mmap64()(address, length, protection, flags, fd, offset);
}

/* The real poll runs on every entry, since an emulated descriptor is a real file underneath. Only
   when it reports something ready does the emulator get to look at the results. The count returned
   is the real poll's, not recomputed. Timeouts and errors skip the emulator. */
EXPORT int poll(struct pollfd* fds, nfds_t count, int timeout) {
    if (real_poll() == NULL)
        MISSING(-1);
    const int ready = real_poll()(fds, count, timeout);
    if (ready > 0)
        orvx_v4l2cam_after_poll(fds, count);
    return ready;
}

EXPORT int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                 const sigset_t* mask) {
    if (real_ppoll() == NULL)
        MISSING(-1);
    const int ready = real_ppoll()(fds, count, timeout, mask);
    if (ready > 0)
        orvx_v4l2cam_after_poll(fds, count);
    return ready;
}

/* ---- stat, in every form the C library has had ---- */

/* struct stat64 has the layout of struct stat on 64-bit systems. */
_Static_assert(sizeof(struct stat) == sizeof(struct stat64), "stat64 differs from stat");

/* The 64 forms pass their buffer as struct stat*, which the size check above makes sound. A device
   path is answered by the emulator, and lstat answers it the same way as stat. */
#define STAT_PATH(name, type)                                              \
    EXPORT int name(const char* path, type* out) {                         \
        MAP_SYS_PATH(path);                                                \
        if (OwnsAt(AT_FDCWD, path))                                        \
            return orvx_v4l2cam_stat_path(path, (struct stat*)out);        \
        if (real_##name() == NULL)                                         \
            MISSING(-1);                                                   \
        return real_##name()(path, (struct stat*)out);                     \
    }
/* Four path forms share the macro; each maps a sysfs path before the device test. */
STAT_PATH(stat, struct stat)
STAT_PATH(stat64, struct stat64)
STAT_PATH(lstat, struct stat)
STAT_PATH(lstat64, struct stat64)

#define STAT_FD(name, type)                                          \
    EXPORT int name(int fd, type* out) {                             \
        if (orvx_v4l2cam_owns_fd(fd))                                \
            return orvx_v4l2cam_stat_fd(fd, (struct stat*)out);      \
        if (real_##name() == NULL)                                   \
            MISSING(-1);                                             \
        return real_##name()(fd, (struct stat*)out);                 \
    }
STAT_FD(fstat, struct stat)
STAT_FD(fstat64, struct stat64)

#define STAT_AT(name, type)                                                         \
    EXPORT int name(int dirfd, const char* path, type* out, int flags) {            \
        if ((flags & AT_EMPTY_PATH) != 0 && IsEmptyPath(path) &&                      \
            orvx_v4l2cam_owns_fd(dirfd))                                            \
            return orvx_v4l2cam_stat_fd(dirfd, (struct stat*)out);                  \
        MAP_SYS_PATH(path);                                                         \
        if (OwnsAt(dirfd, path))                                                    \
            return orvx_v4l2cam_stat_path(path, (struct stat*)out);                 \
        if (real_##name() == NULL)                                                  \
            MISSING(-1);                                                            \
        return real_##name()(dirfd, path, (struct stat*)out, flags);                \
    }
STAT_AT(fstatat, struct stat)
STAT_AT(fstatat64, struct stat64)

/* The forms programs built against C libraries before 2.33 call. */
#define XSTAT(name)                                                   \
    EXPORT int name(int version, const char* path, struct stat* out) { \
        MAP_SYS_PATH(path);                                           \
        if (OwnsAt(AT_FDCWD, path))                                   \
            return orvx_v4l2cam_stat_path(path, out);                 \
        if (real_##name() == NULL)                                    \
            MISSING(-1);                                              \
        return real_##name()(version, path, out);                     \
    }
XSTAT(__xstat)
XSTAT(__xstat64)
XSTAT(__lxstat)
XSTAT(__lxstat64)

#define FXSTAT(name)                                              \
    EXPORT int name(int version, int fd, struct stat* out) {      \
        if (orvx_v4l2cam_owns_fd(fd))                             \
            return orvx_v4l2cam_stat_fd(fd, out);                 \
        if (real_##name() == NULL)                                \
            MISSING(-1);                                          \
        return real_##name()(version, fd, out);                   \
    }
FXSTAT(__fxstat)
FXSTAT(__fxstat64)

#define FXSTATAT(name)                                                                      \
    EXPORT int name(int version, int dirfd, const char* path, struct stat* out, int flags) { \
        MAP_SYS_PATH(path);                                                                 \
        if (OwnsAt(dirfd, path))                                                            \
            return orvx_v4l2cam_stat_path(path, out);                                       \
        if (real_##name() == NULL)                                                          \
            MISSING(-1);                                                                    \
        return real_##name()(version, dirfd, path, out, flags);                             \
    }
FXSTATAT(__fxstatat)
FXSTATAT(__fxstatat64)

static void StatxFromStat(const struct stat* s, struct statx* out) {
    /* The basic fields are filled from the struct stat, and everything else is zeroed, birth time
       included. Times are whole seconds with zero nanoseconds, and the mask claims the basic stats
       whatever the caller asked for. */
    memset(out, 0, sizeof *out);
    out->stx_mask = STATX_BASIC_STATS;
    out->stx_blksize = (unsigned int)s->st_blksize;
    out->stx_nlink = (unsigned int)s->st_nlink;
    out->stx_uid = s->st_uid;
    out->stx_gid = s->st_gid;
    out->stx_mode = (unsigned short)s->st_mode;
    out->stx_ino = s->st_ino;
    out->stx_rdev_major = major(s->st_rdev);
    out->stx_rdev_minor = minor(s->st_rdev);
    out->stx_dev_major = major(s->st_dev);
    out->stx_dev_minor = minor(s->st_dev);
    out->stx_atime.tv_sec = s->st_atime;
    out->stx_mtime.tv_sec = s->st_mtime;
    out->stx_ctime.tv_sec = s->st_ctime;
}

/* Emulated paths and descriptors are answered through a struct stat and converted only on success.
   A failure returns its result and leaves out untouched. */
EXPORT int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* out) {
    struct stat s;
    int answered = 0;
    int result = 0;
    MAP_SYS_PATH(path);
    /* An empty path does not match the sysfs prefix, so mapping it first leaves it empty for this
       test. */
    if ((flags & AT_EMPTY_PATH) != 0 && IsEmptyPath(path) &&
        orvx_v4l2cam_owns_fd(dirfd)) {
        answered = 1;
        result = orvx_v4l2cam_stat_fd(dirfd, &s);
    } else if (OwnsAt(dirfd, path)) {
        answered = 1;
        result = orvx_v4l2cam_stat_path(path, &s);
    }
    if (answered) {
        if (result == 0)
            StatxFromStat(&s, out);
        return result;
    }
    if (real_statx() == NULL)
        MISSING(-1);
    return real_statx()(dirfd, path, flags, mask, out);
}

/* ---- paths of the sysfs tree ---- */

EXPORT DIR* opendir(const char* path) {
    /* Only the path is redirected; no device test is made. The class directory
       /sys/class/video4linux itself does not start with the prefix and is listed unchanged. */
    MAP_SYS_PATH(path);
    if (real_opendir() == NULL)
        MISSING(NULL);
    return real_opendir()(path);
}

EXPORT ssize_t readlink(const char* path, char* target, size_t size) {
    /* The mapped path is read by the real readlink, so a link's target is whatever the emulator's
       tree holds. */
    MAP_SYS_PATH(path);
    if (real_readlink() == NULL)
        MISSING(-1);
    return real_readlink()(path, target, size);
}

EXPORT ssize_t readlinkat(int dirfd, const char* path, char* target, size_t size) {
    MAP_SYS_PATH(path);
    if (real_readlinkat() == NULL)
        MISSING(-1);
    return real_readlinkat()(dirfd, path, target, size);
}

EXPORT ssize_t __readlink_chk(const char* path, char* target, size_t size, size_t capacity) {
    /* The caller's buffer capacity is forwarded with the rest, so the real function still does its
       size check. */
    MAP_SYS_PATH(path);
    if (real___readlink_chk() == NULL)
        MISSING(-1);
    return real___readlink_chk()(path, target, size, capacity);
}

EXPORT ssize_t __readlinkat_chk(int dirfd, const char* path, char* target, size_t size,
                                size_t capacity) {
    MAP_SYS_PATH(path);
    if (real___readlinkat_chk() == NULL)
        MISSING(-1);
    return real___readlinkat_chk()(dirfd, path, target, size, capacity);
}

/* The C library resolves links with its own internal calls: the whole path is mapped first. */
EXPORT char* realpath(const char* path, char* resolved) {
    /* The resolved name comes back in terms of the mapped path, inside the emulator's tree rather
       than /sys. */
    MAP_SYS_PATH(path);
    if (real_realpath() == NULL)
        MISSING(NULL);
    return real_realpath()(path, resolved);
}

EXPORT char* __realpath_chk(const char* path, char* resolved, size_t capacity) {
    MAP_SYS_PATH(path);
    if (real___realpath_chk() == NULL)
        MISSING(NULL);
    return real___realpath_chk()(path, resolved, capacity);
}

EXPORT char* canonicalize_file_name(const char* path) {
    MAP_SYS_PATH(path);
    if (real_canonicalize_file_name() == NULL)
        MISSING(NULL);
    return real_canonicalize_file_name()(path);
}

EXPORT int access(const char* path, int mode) {
    /* Only sysfs paths are redirected here: a device path gets no answer from the emulator and
       reaches the real file system. */
    MAP_SYS_PATH(path);
    if (real_access() == NULL)
        MISSING(-1);
    return real_access()(path, mode);
}

EXPORT int faccessat(int dirfd, const char* path, int mode, int flags) {
    MAP_SYS_PATH(path);
    if (real_faccessat() == NULL)
        MISSING(-1);
    return real_faccessat()(dirfd, path, mode, flags);
}

/* fopen opens with the C library's internal open, which the emulator does not see. */
EXPORT FILE* fopen(const char* path, const char* mode) {
    /* Mapping the path here is the only way a stdio read of a sysfs file reaches the emulator's
       tree, since the inner open is never interposed. */
    MAP_SYS_PATH(path);
    if (real_fopen() == NULL)
        MISSING(NULL);
    return real_fopen()(path, mode);
}

EXPORT FILE* fopen64(const char* path, const char* mode) {
    MAP_SYS_PATH(path);
    if (real_fopen64() == NULL)
        MISSING(NULL);
    return real_fopen64()(path, mode);
}

/* Extended attributes (ls -l asks them for its ACL mark). */
#define GETXATTR(name)                                                                   \
    EXPORT ssize_t name(const char* path, const char* attribute, void* value, size_t size) { \
        MAP_SYS_PATH(path);                                                              \
        if (real_##name() == NULL)                                                       \
            MISSING(-1);                                                                 \
        return real_##name()(path, attribute, value, size);                              \
    }
/* Both forms read attributes of the mapped path, so a file in the tree reports its own attributes. */
GETXATTR(getxattr)
GETXATTR(lgetxattr)

#define LISTXATTR(name)                                              \
    EXPORT ssize_t name(const char* path, char* list, size_t size) { \
        MAP_SYS_PATH(path);                                          \
        if (real_##name() == NULL)                                   \
            MISSING(-1);                                             \
        return real_##name()(path, list, size);                      \
    }
LISTXATTR(listxattr)
LISTXATTR(llistxattr)
