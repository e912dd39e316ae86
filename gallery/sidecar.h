// Notes beside a media file: "<media file name>.orvx.json" in the same folder, so they travel
// with the folder. JSON: {"version": 1, "note": "...", "marked": "<file name>",
// "originalSha256": "<hex>", "camera": "<name>", "status": "ok"|"monitor"|"defect",
// "location": "..."}; every field but version is optional and unknown fields are kept as they
// are on rewrite. A status or location that makes no sense (another word, not text) reads as
// none without making the notes damaged, and is kept as it is unless a new one is set.
//
// Writes go through a temporary file and a rename (ReplaceFileContents): a crash or a full disk
// leaves the old notes or the new ones. A notes file that cannot be read is never overwritten
// silently: the writer first moves it aside to "<notes>.damaged" (numbered when that exists)
// and says so. Any thread; no shared state.
#pragma once

#include <string>

#include "base/safe_file_write.h"

namespace orvx::gallery {

// A finding's judgement, set per item in the gallery and listed by the report.
enum class ItemStatus { None, Ok, Monitor, Defect };

// "ok", "monitor", "defect"; "" for None.
const char* ItemStatusKey(ItemStatus status);
// The status of a key; None for anything else.
ItemStatus ItemStatusOfKey(const std::string& key);

struct Sidecar {
    std::string note;            // UTF-8, free text
    std::string markedFile;      // file name (not path) of the marked picture beside it
    std::string originalSha256;  // hex digest of the original when the marked one was saved
    std::string camera;          // camera name as recorded, when known
    ItemStatus status = ItemStatus::None;
    std::string location;  // where on the object the item was taken, free text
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

}  // namespace orvx::gallery
