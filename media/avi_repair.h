// Checking and repairing recordings written by AviWriter.
//
// A recording cut short (power loss, kill -9) keeps its provisional header and has no index.
// RepairAvi rebuilds the index and the final header from the chunks on disk. Both functions
// work on files only and may run on any thread. A file that a writer holds (AviWriter's lock,
// in this or any other process) is being recorded: CheckAvi says so, RepairAvi leaves it alone.
#pragma once

#include <cstdint>
#include <string>

namespace orvx {

struct AviCheck {
    bool consistent = false;  // header, chunks and index agree
    std::string problem;      // what is wrong when not consistent (one line)
    uint32_t frames = 0;      // complete frame chunks holding a picture found in the file
    uint32_t repeats = 0;     // empty frame chunks: the picture before shown again (a pause)
    double fps = 0.0;
    int32_t width = 0, height = 0;
    std::string codec;          // the stream's compressor code, e.g. "MJPG"
    bool finalised = false;     // the final header is in place (not the provisional one)
    bool recognised = false;    // the header is one of this recorder's; fields above read from it
    bool beingWritten = false;  // a writer holds the file now (recognised files only)
};
AviCheck CheckAvi(const std::string& path);

struct AviRepair {
    bool ok = false;
    std::string error;             // one line when !ok
    uint32_t framesRecovered = 0;  // pictures in the file afterwards (repeats not counted)
    bool wasFinalised = false;     // the file was left untouched
};
// Walks the chunks after the provisional header, stops at the first incomplete or foreign
// chunk and cuts the file there, then writes the index and the final header. A file finalised
// without its index (the disk was full when it was closed: the header's has-index flag is
// clear and its sizes and counts match the chunks) gets the index written. Any other finalised
// file is left untouched (ok when it is consistent), and so is a file a writer holds (not ok,
// error "the recording is still being written ..."). The repair holds the file's lock while it
// works, so no writer opens it meanwhile. All or nothing: the space for the index is reserved
// before a byte changes, and a repair that cannot finish (no space: error ends in "No space
// left on device") leaves the file as it was, to be repaired once there is room.
AviRepair RepairAvi(const std::string& path);

}  // namespace orvx
