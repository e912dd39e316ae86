// The preview branch of a USB capture graph hands its frames to a VideoSurface supplied by the
// owner (the viewer's video widget; tests use their own).
#pragma once

#include <cstdint>
#include <memory>

namespace orvx {

// One decoded preview frame: 32-bit BGRx pixels, rows top-down, `stride` bytes apart (a
// QImage::Format_RGB32 without a copy). The pixels stay valid while any copy of `owner` lives;
// the last copy returns the frame to GStreamer.
struct BgrxFrame {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::shared_ptr<const void> owner;
};

class VideoSurface {
public:
    virtual ~VideoSurface() = default;

    // Called on the graph's streaming thread for every preview frame. Must return quickly and
    // must never wait for the UI thread (stopping a graph waits for this thread): keep the
    // frame (its owner) and hand it over queued. Must not throw.
    virtual void PresentFrame(BgrxFrame frame) = 0;

    // The picture's place inside the video area, in the area's pixels. Owner thread.
    virtual void SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // Shows or hides the picture (hidden when a graph is torn down). Owner thread.
    virtual void SetVisible(bool visible) = 0;
};

}  // namespace orvx
