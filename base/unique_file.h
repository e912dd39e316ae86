// Creating a new file without ever replacing one: recordings and snapshots go to a name that
// nothing holds yet.
//
//   UniqueFile file = CreateUniqueFile("/videos/2024-03-05 14-07_59_123.avi");
//   if (file.failure) ...file.failure->Message()...   // "cannot create /videos/...: ..."
//   // file.fd is open for reading and writing; file.path is "/videos/... _2.avi" on a clash
//
// Pure function over the file system; any thread.
#pragma once

#include <string>

#include "base/failure.h"

namespace orvx {

struct UniqueFile {
    int fd = -1;       // open O_RDWR | O_CLOEXEC, owned by the caller; -1 on failure
    std::string path;  // the name actually created
    Outcome failure;   // "cannot create <path>: <strerror>" when no file was created
};

// Creates wantedPath exclusively (mode 0644 before the umask). When the name is taken, tries
// "<stem>_2<ext>", "<stem>_3<ext>", ... (the extension is everything from the last '.' of the
// last path element; a name without one gets the suffix at its end). Any other error (missing
// or read-only folder, full file system, a name the file system refuses) is the failure,
// with wantedPath as its subject.
UniqueFile CreateUniqueFile(const std::string& wantedPath);

// "<stem>_<n><ext>" for n >= 2; wantedPath itself for n < 2.
std::string NumberedPath(const std::string& wantedPath, int n);

}  // namespace orvx
