// RecordingStatus: what a recording has put on disk so far and, when it could not start or
// ended before it was asked to, why. The one value the recorder, the WiFi client, the USB engine
// and the camera manager report, so that what the window shows and what `orvx-cli` prints is
// what is on disk.
//
// Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"

namespace orvx {

struct RecordingStatus {
    bool running = false;               // frames are being written now
    std::vector<std::u16string> files;  // every file written, in order; the current one last
    uint64_t framesWritten = 0;         // over all files
    uint64_t framesDropped = 0;         // received but not written (encode failure, queue full)
    Outcome failure;                    // set when it could not start or ended early
};

}  // namespace orvx
