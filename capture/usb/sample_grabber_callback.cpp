#include "capture/usb/sample_grabber_callback.h"

#include <cstdio>

#include "base/text.h"
#include "media/bmp_snapshot.h"
#include "media/capture_names.h"
#include "media/jpeg_transform.h"

namespace orvx {

SampleGrabberCallback& SampleGrabberCallback::Instance() {
    static SampleGrabberCallback* const instance = new SampleGrabberCallback();
    return *instance;
}

void SampleGrabberCallback::RequestSnapshot(std::u16string folder) {
    {
        std::lock_guard guard(snapshotLock_);
        snapshotFolder_ = std::move(folder);
    }
    snapshotRequested.store(1);
}

UsbResult SampleGrabberCallback::BufferCB(double /*sampleTime*/, const uint8_t* buffer,
                                          size_t length) {
    const int32_t frameWidth = width.load();
    const int32_t frameHeight = height.load();
    if (snapshotRequested.load() == 0)
        return kUsbNothingMore;
    if (buffer == nullptr)
        return kUsbMissingInput;
    WriteSnapshot(buffer, length, frameWidth, frameHeight);
    return kUsbOk;
}

// The frame turned as snapshotTurn says; empty (width 0) when it is not turned: no turn, or a
// frame that is not 32-bit top-down rows of the size given, which is then written as it is.
TurnedPixels SampleGrabberCallback::TurnFrame(const uint8_t* buffer, size_t length,
                                              int32_t frameWidth, int32_t frameHeight) const {
    const PictureTurn turn = snapshotTurn.load();
    if (turn == PictureTurn::None || bitCount.load() != 32 || frameWidth <= 0 || frameHeight >= 0) {
        return {};
    }
    const auto rows = static_cast<int32_t>(-int64_t{frameHeight});
    const size_t rowBytes = static_cast<size_t>(frameWidth) * 4;
    if (length / rowBytes < static_cast<size_t>(rows))
        return {};
    return TurnPixels(buffer, frameWidth, rows, rowBytes, 4, turn);
}

void SampleGrabberCallback::WriteSnapshot(const uint8_t* buffer, size_t length, int32_t frameWidth,
                                          int32_t frameHeight) {
    // The request is taken before the file is written: one made while this one is written
    // stays set and the next frame serves it (clearing it afterwards lost that picture).
    snapshotRequested.store(0);
    std::u16string folder;
    {
        std::lock_guard guard(snapshotLock_);
        folder = snapshotFolder_;
    }
    std::u16string path;
    bool written = false;
    Outcome failure;
    if (folder.empty()) {
        failure = FormatFailure("write", "a bitmap snapshot", "no picture folder was given");
    } else {
        // The name may be taken: the file written is "<stem>_2.bmp", ..., and that is the
        // path to report; a snapshot that could not be written reports the name it tried.
        const std::u16string wanted = BmpSnapshotPath(folder, LocalTimeNow());
        const TurnedPixels turned = TurnFrame(buffer, length, frameWidth, frameHeight);
        SnapshotResult saved =
            turned.width > 0
                ? SaveBmpSnapshot(wanted, turned.pixels.data(), turned.pixels.size(), turned.width,
                                  -turned.height, 32)
                : SaveBmpSnapshot(wanted, buffer, length, frameWidth, frameHeight, bitCount.load());
        written = !saved.failure;
        path = written ? std::move(saved.path) : wanted;
        failure = std::move(saved.failure);
    }
    if (failure)
        std::fprintf(stderr, "orvx: usb snapshot: %s\n", failure->Message().c_str());
    std::lock_guard guard(snapshotLock_);
    lastSnapshot_.path = path;
    lastSnapshot_.written = written;
    lastSnapshot_.failure = std::move(failure);
    ++lastSnapshot_.snapshotsServed;
}

SampleGrabberCallback::SnapshotOutcome SampleGrabberCallback::LastSnapshot() const {
    std::lock_guard guard(snapshotLock_);
    return lastSnapshot_;
}

}  // namespace orvx
