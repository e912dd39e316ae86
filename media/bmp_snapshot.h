// Bitmap snapshots of raw USB frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/snapshot_result.h"

namespace orvx {

// Creates the last level of path's folder (an existing folder is fine), then writes a new file
// at path, or at "<stem>_2<ext>", ... when path exists (a snapshot never replaces a file): a
// 14-byte file header and a 40-byte information header (no colour table), followed by the
// frame's length bytes exactly as given. width, height and bitCount go into the header as
// given (a negative height marks top-down rows).
// The result names the file written, or the failure with its cause ("cannot create ...: ...",
// "cannot write ...: No space left on device"); a partly written file is removed. The
// sequence is left 0 for the caller to number. Any thread.
SnapshotResult SaveBmpSnapshot(const std::u16string& path, const uint8_t* frame, size_t length,
                               int32_t width, int32_t height, int32_t bitCount);

// SaveBmpSnapshot without the result: true when a file was written (possibly under a numbered
// name).
bool WriteBmpSnapshot(const std::u16string& path, const uint8_t* frame, size_t length,
                      int32_t width, int32_t height, int32_t bitCount);

}  // namespace orvx
