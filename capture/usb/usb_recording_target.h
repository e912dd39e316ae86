// UsbRecordingTarget: where the USB engine's recording goes. The program that owns the engine
// keeps the recording's state (the viewer: Application::usbRecording and usbRecordWriter, which
// its exit hook finalises) and hands references to it to UsbCapture at construction; they must
// outlive the engine. OwnUsbRecording is that state for a program that keeps it nowhere else
// (orvx-cli, the tests and the benchmarks).
#pragma once

#include <atomic>

#include "media/recording.h"

namespace orvx {

struct UsbRecordingTarget {
    // Set while a USB recording runs: the frame callback hands frames to the recorder only
    // while it is true. Any thread.
    std::atomic<bool>& recording;
    // The recording's file; thread-safe by itself (a frame write never overlaps Stop).
    Recording& writer;

    // Ends the recording in the one safe order: clear recording (the capture thread stops
    // handing frames over), then finalise the writer. Any thread; harmless when nothing records.
    void Stop() const {
        recording.store(false);
        writer.Stop();
    }
};

struct OwnUsbRecording {
    std::atomic<bool> recording{false};
    Recording writer;

    UsbRecordingTarget Target() { return {recording, writer}; }
};

}  // namespace orvx
