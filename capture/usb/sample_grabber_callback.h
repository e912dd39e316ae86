// The frame callback of the USB capture graph's grabber branch. There is one instance in the
// process (Instance()), which exists before the first graph and is never destroyed, so a
// snapshot request survives graph rebuilds.
//
// BufferCB runs on the graph's streaming thread, one frame at a time. The owner thread writes
// the frame size when it builds a graph (before the graph runs) and sets snapshotRequested;
// the streaming thread clears it. All shared members are atomics; the USB recording itself is
// Application's usbRecording flag and its thread-safe usbRecordWriter.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "capture/usb/usb_results.h"

namespace orvx {

class SampleGrabberCallback {
public:
    static SampleGrabberCallback& Instance();

    // A bitmap snapshot is wanted from the next frame (set by CameraManager::TakeSnapshot).
    std::atomic<int32_t> snapshotRequested{0};
    // The grabber's frame: 32-bit BGRx, width x |height|, height negative (rows top-down).
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::atomic<int32_t> bitCount{32};

    // One frame of width * |height| * bitCount / 8 bytes (rows without padding).
    // While Application::usbRecording is set: converts, JPEG-encodes and appends the picture
    // to usbRecordWriter when it is larger than 4096 bytes. Then, with a snapshot pending:
    // kUsbPointer (request kept) when buffer is missing, else writes the bitmap into the
    // picture folder, clears the request and returns kUsbOk. kUsbFalse when no snapshot was
    // pending. Streaming thread; never throws.
    UsbResult BufferCB(double sampleTime, const uint8_t* buffer, size_t length);

    // The last bitmap written by BufferCB ("" before the first) and whether it was written
    // completely; snapshotsServed counts served requests. Any thread.
    struct SnapshotOutcome {
        std::u16string path;
        bool written = false;
        uint64_t snapshotsServed = 0;
    };
    SnapshotOutcome LastSnapshot() const;

    // Frames JPEG-encoded and handed to the recording, and frames whose picture was too small
    // or could not be written. Any thread.
    uint64_t FramesRecorded() const { return framesRecorded_.load(std::memory_order_relaxed); }
    uint64_t FramesNotRecorded() const {
        return framesNotRecorded_.load(std::memory_order_relaxed);
    }

private:
    SampleGrabberCallback() = default;
    void RecordFrame(const uint8_t* buffer, size_t length, int32_t frameWidth, int32_t frameHeight);
    void WriteSnapshot(const uint8_t* buffer, size_t length, int32_t frameWidth,
                       int32_t frameHeight);

    std::vector<uint8_t> rgb_;  // streaming thread only (one graph streams at a time)
    std::atomic<uint64_t> framesRecorded_{0};
    std::atomic<uint64_t> framesNotRecorded_{0};
    mutable std::mutex snapshotLock_;
    SnapshotOutcome lastSnapshot_;  // guarded by snapshotLock_
};

}  // namespace orvx
