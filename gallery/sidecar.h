// Notes beside a media file: "<media file name>.orvx.json" in the same folder, so they travel
// with the folder. JSON: {"version": 1, "note": "...", "marked": "<file name>",
// "originalSha256": "<hex>", "camera": "<name>", "cameraResolution": "<width>x<height>",
// "status": "ok"|"monitor"|"defect", "location": "...", "measurements": [{"kind":
// "reference"|"line", "length": <number>, "unit": "mm"|"cm"|"m"|"in"}, ...]}; every field but
// version is optional and unknown fields are kept as they are on rewrite. A status, location,
// camera resolution or list of measurements that makes no sense (another word, not text, a
// length that is no positive number) reads as none without making the notes damaged, and is
// kept as it is unless a new one is set.
//
// Writes go through a temporary file and a rename (ReplaceFileContents): a crash or a full disk
// leaves the old notes or the new ones. A notes file that cannot be read is never overwritten
// silently: the writer first moves it aside to "<notes>.damaged" (numbered when that exists)
// and says so. Any thread; no shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/safe_file_write.h"

namespace orvx::gallery {

// A finding's judgement, set per item in the gallery and listed by the report.
enum class ItemStatus { None, Ok, Monitor, Defect };

// "ok", "monitor", "defect"; "" for None.
const char* ItemStatusKey(ItemStatus status);
// The status of a key; None for anything else.
ItemStatus ItemStatusOfKey(const std::string& key);

// A line measured on the marked picture: the reference (its known length) or a line measured
// in its scale.
struct Measurement {
    bool reference = false;
    double length = 0;  // > 0
    std::string unit;   // one of MeasureUnits() (gallery/measurement.h)
};

struct Sidecar {
    std::string note;            // UTF-8, free text
    std::string markedFile;      // file name (not path) of the marked picture beside it
    std::string originalSha256;  // hex digest of the original when the marked one was saved
    std::string camera;          // camera name as recorded, when known
    int32_t cameraWidth = 0;     // the camera's picture size when the item was taken; 0: unknown
    int32_t cameraHeight = 0;
    ItemStatus status = ItemStatus::None;
    std::string location;                   // where on the object the item was taken, free text
    std::vector<Measurement> measurements;  // in drawing order; empty: none
};

enum class SidecarState { Missing, Read, Damaged };

struct SidecarRead {
    SidecarState state = SidecarState::Missing;
    Sidecar data;       // empty unless Read
    std::string error;  // Damaged: "cannot read notes <path>: <cause>"
};

std::string SidecarPathFor(const std::string& mediaPath);

SidecarRead ReadSidecar(const std::string& mediaPath);

struct SidecarWrite {
    bool ok = false;
    std::string error;        // "cannot write <path>: <cause>"
    std::string keptDamaged;  // where a damaged notes file was moved before writing, if any
};

// Writes data as the notes of mediaPath, keeping unknown fields of a readable notes file.
SidecarWrite WriteSidecar(const std::string& mediaPath, const Sidecar& data,
                          const FileWriteCalls& calls = SystemFileWriteCalls());

// Records the camera an item was taken with (name may be empty, a size of 0 is unknown) in its
// notes, keeping everything else. For the viewer, right after it wrote a picture or started a
// recording.
SidecarWrite RecordCamera(const std::string& mediaPath, const std::string& name, int32_t width,
                          int32_t height, const FileWriteCalls& calls = SystemFileWriteCalls());

}  // namespace orvx::gallery
