// Bitmap snapshots of raw USB frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvx {

// Creates the last level of path's folder (an existing folder is fine), then writes path: a
// 14-byte file header and a 40-byte information header (no colour table), followed by the
// frame's length bytes exactly as given. width, height and bitCount go into the header as
// given (a negative height marks top-down rows). Replaces an existing file.
// false when the file cannot be created or written (a partly written file is removed).
// Any thread.
bool WriteBmpSnapshot(const std::u16string& path, const uint8_t* frame, size_t length,
                      int32_t width, int32_t height, int32_t bitCount);

}  // namespace orvx
