// Replacing a file's contents without ever losing the previous file.
//
// The new bytes go to a temporary file beside the target, which is flushed to disk and then
// renamed over the target. A crash or a full disk at any point leaves either the old file or
// the new one, never a mix or a truncated file. Any thread; no shared state.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace orvx {

// The system calls the writer uses; tests replace them to inject a failure (short write,
// ENOSPC, a failing fsync or rename).
struct FileWriteCalls {
    ssize_t (*write)(int fd, const void* data, size_t length);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

const FileWriteCalls& SystemFileWriteCalls();

// Writes bytes to path (UTF-8) through "<path>.tmp-XXXXXX" and a rename. The new file keeps the
// mode of the file it replaces (0644 for a new file). On failure returns false, removes the
// temporary file, leaves path untouched and, when error is given, sets it to
// "cannot write <path>: <cause>".
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* error,
                         const FileWriteCalls& calls = SystemFileWriteCalls());

// Removes what an interrupted ReplaceFileContents(path) left behind: files named
// "<path>.tmp-XXXXXX" that are regular, owned by the user and unchanged for at least quietTime
// (a younger one may belong to a save that another running instance is making right now).
// Returns the names removed.
std::vector<std::string> RemoveLeftoverTemporaryFiles(
    const std::string& path, std::chrono::seconds quietTime = std::chrono::seconds(60));

}  // namespace orvx
