// Opening the program's own files (config.cfg, the key file, the instance file) safely.
//
// These files live in folders other processes may reach ($XDG_RUNTIME_DIR, /tmp, a shared
// executable folder). Something else under their name (a FIFO, whose open blocks until a
// writer comes; a device; a file planted by another user) is refused at once, without
// blocking and without reading or writing it. Any thread; no shared state.
#pragma once

#include <sys/stat.h>

#include <string>

namespace orvx {

// Why info (from lstat or fstat) is not a regular file owned by this process's user:
// "not a regular file" or "owned by another user"; "" when it is one.
std::string WhyNotOwnRegularFile(const struct stat& info);

// open(path, flags, mode) with O_NONBLOCK, O_NOFOLLOW and O_CLOEXEC added, for a regular file
// owned by the user only. A path that exists as anything else is refused before it is opened
// (a device is never opened) and checked again on the open descriptor. Returns the descriptor,
// or -1 with *problem set ("not a regular file", "owned by another user" or the strerror text
// of the failed call) and errno set (ENOENT for a missing file without O_CREAT; EPERM for a
// refused one). O_NONBLOCK stays set; it changes nothing for regular files.
int OpenOwnRegularFile(const std::string& path, int flags, mode_t mode, std::string* problem);

}  // namespace orvx
