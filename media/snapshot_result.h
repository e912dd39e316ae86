// SnapshotResult: how the last snapshot request ended: the file written, or why none was.
// `sequence` counts finished requests (0 = none finished yet), so a caller that asked for a
// snapshot can tell its own answer from an older one.
//
// Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/failure.h"

namespace orvx {

struct SnapshotResult {
    uint64_t sequence = 0;
    std::u16string path;  // the file written (may differ from the name asked for: "_2", ...)
    Outcome failure;      // set when no file was written
};

}  // namespace orvx
