// What the gallery and the report need from a recording: its first picture, frame size, frame
// count and duration. A small RIFF reader of its own that accepts any AVI with a Motion-JPEG
// stream, finalised or cut short (a provisional header that claims no frames: the frames are
// then counted on disk). Pure function on a file; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::gallery {

struct RecordingInfo {
    bool ok = false;
    std::string error;  // "cannot read <path>: <cause>" or what is wrong with the file
    int32_t width = 0;
    int32_t height = 0;
    uint32_t frameCount = 0;
    double fps = 0.0;                 // 0 when the header gives no rate
    int64_t durationMs = 0;           // frameCount / fps, 0 without a rate
    std::vector<uint8_t> firstFrame;  // the first video chunk's bytes (a JPEG picture)
    bool countedOnDisk = false;       // the header claimed no frames; chunks were counted
};

// Reads the headers and the first video chunk. ok is false (error set) for a file that cannot
// be read, is not RIFF AVI, or holds no video chunk; frame size and count are still filled when
// the headers were readable.
RecordingInfo ProbeRecording(const std::string& path);

}  // namespace orvx::gallery
