#include "capture/usb/sample_grabber_callback.h"

#include <cerrno>
#include <cstdio>

#include "app/core/application.h"
#include "base/text.h"
#include "media/bmp_snapshot.h"
#include "media/capture_names.h"

namespace orvx {

SampleGrabberCallback& SampleGrabberCallback::Instance() {
    static SampleGrabberCallback* const instance = new SampleGrabberCallback();
    return *instance;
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

void SampleGrabberCallback::WriteSnapshot(const uint8_t* buffer, size_t length, int32_t frameWidth,
                                          int32_t frameHeight) {
    const std::u16string path =
        BmpSnapshotPath(Application::Instance().PictureFolderForFiles(), LocalTimeNow());
    errno = 0;
    const bool written =
        WriteBmpSnapshot(path, buffer, length, frameWidth, frameHeight, bitCount.load());
    const int error = errno != 0 ? errno : EIO;
    snapshotRequested.store(0);
    Outcome failure;
    if (!written) {
        failure = ErrnoFailure("write", WideToAnsi(path), error);
        std::fprintf(stderr, "orvx: usb snapshot: %s\n", failure->Message().c_str());
    }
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
