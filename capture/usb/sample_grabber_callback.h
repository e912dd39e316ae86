// The frame callback of the USB capture graph's grabber branch. There is one instance in the
// process (Instance()), which exists before the first graph and is never destroyed, so a
// snapshot request survives graph rebuilds.
//
// BufferCB runs on the graph's streaming thread, one frame at a time. The owner thread writes
// the frame size when it builds a graph (before the graph runs) and asks for a snapshot
// (RequestSnapshot); the streaming thread clears the request. The shared frame members are
// atomics; the snapshot's folder and outcome are guarded by a lock. The USB recording does not
// pass through here: it takes the camera's own frames before they are decoded (UsbRecorder).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/failure.h"
#include "capture/usb/usb_results.h"
#include "media/jpeg_transform.h"
#include "media/orientation.h"

namespace orvx {

class SampleGrabberCallback {
public:
    static SampleGrabberCallback& Instance();

    // A bitmap snapshot is wanted from the next frame (set by RequestSnapshot, cleared when
    // it is served; storing 0 withdraws a request).
    std::atomic<int32_t> snapshotRequested{0};
    // Asks for a bitmap of the next frame in folder (CameraManager::TakeSnapshot gives the
    // picture folder). Any thread.
    void RequestSnapshot(std::u16string folder);
    // The grabber's frame: 32-bit BGRx, width x |height|, height negative (rows top-down).
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::atomic<int32_t> bitCount{32};
    // How a bitmap snapshot turns the frame (UsbCapture::SetOrientation); the bitmap's header
    // gives the turned size. None: the frame's rows as they are.
    std::atomic<PictureTurn> snapshotTurn{PictureTurn::None};

    // One frame of width * |height| * bitCount / 8 bytes (rows without padding). With a
    // snapshot pending: kUsbMissingInput (request kept) when buffer is missing, else writes the
    // bitmap into the requested folder, clears the request and returns kUsbOk (a request
    // without a folder fails with its cause rather than writing elsewhere). kUsbNothingMore
    // when no snapshot was pending. Streaming thread; never throws.
    UsbResult BufferCB(double sampleTime, const uint8_t* buffer, size_t length);

    // The last bitmap written by BufferCB ("" before the first), whether it was written
    // completely and, if not, why; snapshotsServed counts served requests. Any thread.
    struct SnapshotOutcome {
        std::u16string path;
        bool written = false;
        uint64_t snapshotsServed = 0;
        Outcome failure;
    };
    SnapshotOutcome LastSnapshot() const;

private:
    SampleGrabberCallback() = default;
    TurnedPixels TurnFrame(const uint8_t* buffer, size_t length, int32_t frameWidth,
                           int32_t frameHeight) const;
    void WriteSnapshot(const uint8_t* buffer, size_t length, int32_t frameWidth,
                       int32_t frameHeight);

    mutable std::mutex snapshotLock_;
    std::u16string snapshotFolder_;  // guarded by snapshotLock_
    SnapshotOutcome lastSnapshot_;   // guarded by snapshotLock_
};

}  // namespace orvx
