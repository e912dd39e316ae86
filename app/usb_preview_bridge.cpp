#include "usb_preview_bridge.h"

#include <atomic>
#include <mutex>
#include <optional>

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

    void PresentFrame(BgrxFrame frame) override {
        bool wakeUpPending = false;
        {
            std::lock_guard guard(lock_);
            if (newest_) {
                ++skipped_;
            }
            newest_ = std::move(frame);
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

    void SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) override {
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
    void TakeNewest() {
        std::optional<BgrxFrame> frame;
        {
            std::lock_guard guard(lock_);
            frame.swap(newest_);
            wakeUpPosted_ = false;
        }
        if (frame && targets_.showFrame) {
            targets_.showFrame(WrapFrame(*frame));
        }
    }

    OwnerThreadQueue* receiver_;  // not owned
    UsbPreviewTargets targets_;
    mutable std::mutex lock_;
    std::optional<BgrxFrame> newest_;  // guarded by lock_
    bool wakeUpPosted_ = false;        // guarded by lock_
    uint64_t skipped_ = 0;             // guarded by lock_
};

}  // namespace

std::shared_ptr<VideoSurface> MakeUsbPreviewSurface(OwnerThreadQueue* receiver,
                                                    UsbPreviewTargets targets) {
    return std::make_shared<UsbPreviewSurface>(receiver, std::move(targets));
}

}  // namespace orvx
