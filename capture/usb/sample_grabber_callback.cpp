#include "capture/usb/sample_grabber_callback.h"

#include <cstdlib>

#include "app/core/application.h"
#include "capture/media/bmp_snapshot.h"
#include "capture/media/capture_names.h"
#include "capture/media/jpeg_encoder.h"

namespace orvx {
namespace {

// Smaller pictures are the encoder's output for a broken frame; they are not recorded.
constexpr size_t kSmallestRecordedPicture = 4096;

}  // namespace

SampleGrabberCallback& SampleGrabberCallback::Instance() {
    static SampleGrabberCallback* const instance = new SampleGrabberCallback();
    return *instance;
}

UsbResult SampleGrabberCallback::BufferCB(double /*sampleTime*/, const uint8_t* buffer,
                                          size_t length) {
    const int32_t frameWidth = width.load();
    const int32_t frameHeight = height.load();
    Application& app = Application::Instance();
    if (app.usbRecording.load() && buffer != nullptr) {
        RecordFrame(buffer, length, frameWidth, frameHeight);
    }
    if (snapshotRequested.load() == 0)
        return kUsbFalse;
    if (buffer == nullptr)
        return kUsbPointer;
    WriteSnapshot(buffer, length, frameWidth, frameHeight);
    return kUsbOk;
}

void SampleGrabberCallback::RecordFrame(const uint8_t* buffer, size_t length, int32_t frameWidth,
                                        int32_t frameHeight) {
    const size_t rows = static_cast<size_t>(std::abs(frameHeight));
    rgb_.resize(static_cast<size_t>(frameWidth > 0 ? frameWidth : 0) * rows * 4);
    // A negative height marks top-down rows: the converter turns them bottom-up and the
    // encoder writes its last row first, so the picture comes out upright.
    JpegBuffer picture;
    if (ToRgb24(rgb_.data(), buffer, length, frameWidth, frameHeight)) {
        picture = EncodeJpeg(rgb_.data(), frameWidth, static_cast<int32_t>(rows));
    }
    // The recording may have stopped since the flag was read: WriteFrame then refuses the
    // picture under the recording's own lock, so nothing reaches a closed writer.
    if (picture.size() > kSmallestRecordedPicture &&
        Application::Instance().usbRecordWriter.WriteFrame(picture.data(), picture.size())) {
        framesRecorded_.fetch_add(1, std::memory_order_relaxed);
    } else {
        framesNotRecorded_.fetch_add(1, std::memory_order_relaxed);
    }
}

void SampleGrabberCallback::WriteSnapshot(const uint8_t* buffer, size_t length, int32_t frameWidth,
                                          int32_t frameHeight) {
    const std::u16string path =
        BmpSnapshotPath(Application::Instance().PictureFolderForFiles(), LocalTimeNow());
    const bool written =
        WriteBmpSnapshot(path, buffer, length, frameWidth, frameHeight, bitCount.load());
    snapshotRequested.store(0);
    std::lock_guard guard(snapshotLock_);
    lastSnapshot_.path = path;
    lastSnapshot_.written = written;
    ++lastSnapshot_.snapshotsServed;
}

SampleGrabberCallback::SnapshotOutcome SampleGrabberCallback::LastSnapshot() const {
    std::lock_guard guard(snapshotLock_);
    return lastSnapshot_;
}

}  // namespace orvx
