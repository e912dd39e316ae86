// The preview branch of a USB capture graph hands its frames to a VideoSurface supplied by the
// owner (the viewer's video widget; tests use their own).
#pragma once

#include <cstddef>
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

// One camera picture as an MJPEG camera sent it. The bytes stay valid while any copy of
// `owner` lives.
struct JpegFrame {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::shared_ptr<const void> owner;
};

class VideoSurface {
public:
    virtual ~VideoSurface() = default;

    // Called on the graph's streaming thread for every preview frame. Must return quickly and
    // must never wait for the UI thread (stopping a graph waits for this thread): keep the
    // frame (its owner) and hand it over queued. Must not throw.
    virtual void PresentFrame(BgrxFrame frame) = 0;

    // The preview of an MJPEG camera: its pictures undecoded, so that the surface decodes them
    // at the size it draws. Called on the preview branch's own streaming thread, behind a
    // queue that keeps only the newest pictures, so it may take the time of one decode; the
    // rest of PresentFrame's contract holds. The default decodes at full size (media's bounded
    // decoder) and passes the picture to PresentFrame; a damaged picture is dropped.
    virtual void PresentJpeg(JpegFrame frame);

    // The picture's place inside the video area, in the area's pixels. Owner thread.
    virtual void SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) = 0;

    // Shows or hides the picture (hidden when a graph is torn down). Owner thread.
    virtual void SetVisible(bool visible) = 0;
};

}  // namespace orvx
