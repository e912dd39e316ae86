#include "usb_preview_bridge.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>

#include "capture/render/frame_decoder.h"
#include "capture/render/frame_resampler.h"
#include "capture/usb/video_surface.h"

namespace orvx {

namespace {

// QImage's cleanup hook: the last QImage copy releases the engine's frame.
void ReleaseFrameOwner(void* owner) {
    delete static_cast<std::shared_ptr<const void>*>(owner);
}

QImage WrapFrame(const BgrxFrame& frame) {
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) {
        return {};
    }
    auto* owner = new std::shared_ptr<const void>(frame.owner);
    return QImage(frame.pixels, frame.width, frame.height, frame.stride, QImage::Format_RGB32,
                  ReleaseFrameOwner, owner);
}

class UsbPreviewSurface final : public VideoSurface,
                                public std::enable_shared_from_this<UsbPreviewSurface> {
public:
    UsbPreviewSurface(OwnerThreadQueue* receiver, UsbPreviewTargets targets)
        : receiver_(receiver), targets_(std::move(targets)) {}

    // A decoded frame, resampled here to the size it is drawn at (the engine's buffer goes
    // back at once); kept as it is when no size is known yet or it already fits.
    void PresentFrame(BgrxFrame frame) override {
        try {
            QImage picture = WrapFrame(frame);
            const QSize size = DrawnSize();
            if (!picture.isNull() && !size.isEmpty() && size != picture.size()) {
                picture = ResampleNearest(picture, QRectF(picture.rect()), size);
            }
            if (!picture.isNull()) {
                Keep(std::move(picture));
            }
        } catch (const std::bad_alloc&) {
            // Dropped: the preview goes on with the next frame.
        }
    }

    // An MJPEG picture, decoded here at the size it is drawn at. A damaged picture leaves the
    // previous one on screen.
    void PresentJpeg(JpegFrame frame) override {
        QImage picture;
        if (DecodeJpegForSurface(frame.bytes, frame.length, DrawnSize(), 0, &picture)) {
            Keep(std::move(picture));
        }
    }

    void SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) override {
        const uint64_t w = static_cast<uint32_t>(std::max(0, width));
        const uint64_t h = static_cast<uint32_t>(std::max(0, height));
        drawnSize_.store(w << 32 | h, std::memory_order_relaxed);
        if (targets_.place) {
            targets_.place(QRect(x, y, width, height));
        }
    }

    void SetVisible(bool visible) override {
        if (!visible) {
            std::lock_guard guard(lock_);
            newest_.reset();  // a hidden picture does not come back with an old frame
        }
        if (targets_.setVisible) {
            targets_.setVisible(visible);
        }
    }

    uint64_t Skipped() const {
        std::lock_guard guard(lock_);
        return skipped_;
    }

private:
    // The rectangle's size from the last SetRectangle (empty before one, or for an empty one).
    QSize DrawnSize() const {
        const uint64_t packed = drawnSize_.load(std::memory_order_relaxed);
        return QSize(static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFFu));
    }

    // Keeps the newest picture and posts one wake-up for the receiver's thread.
    void Keep(QImage picture) {
        bool wakeUpPending = false;
        std::optional<QImage> skipped;  // released after the lock: it may hold the engine's frame
        {
            std::lock_guard guard(lock_);
            if (newest_) {
                ++skipped_;
            }
            skipped.swap(newest_);
            newest_ = std::move(picture);
            wakeUpPending = wakeUpPosted_;
            wakeUpPosted_ = true;
        }
        if (wakeUpPending) {
            return;
        }
        // The receiver outlives every graph that can call this (the engine stops its graph
        // before the window that owns the receiver goes); the surface may go first.
        std::weak_ptr<UsbPreviewSurface> self = weak_from_this();
        receiver_->Post([self] {
            if (auto surface = self.lock()) {
                surface->TakeNewest();
            }
        });
    }

    void TakeNewest() {
        std::optional<QImage> picture;
        {
            std::lock_guard guard(lock_);
            picture.swap(newest_);
            wakeUpPosted_ = false;
        }
        if (picture && targets_.showFrame) {
            targets_.showFrame(std::move(*picture));
        }
    }

    OwnerThreadQueue* receiver_;  // not owned
    UsbPreviewTargets targets_;
    mutable std::mutex lock_;
    std::optional<QImage> newest_;        // guarded by lock_
    std::atomic<uint64_t> drawnSize_{0};  // width << 32 | height, from SetRectangle
    bool wakeUpPosted_ = false;           // guarded by lock_
    uint64_t skipped_ = 0;                // guarded by lock_
};

}  // namespace

std::shared_ptr<VideoSurface> MakeUsbPreviewSurface(OwnerThreadQueue* receiver,
                                                    UsbPreviewTargets targets) {
    return std::make_shared<UsbPreviewSurface>(receiver, std::move(targets));
}

}  // namespace orvx
