// The USB engine's preview frames on their way to the video display. The engine calls the
// surface on its streaming thread, where the bridge decodes an MJPEG camera's pictures at the
// size they are drawn at, or resamples a decoded frame to it (the rectangle of the last
// SetRectangle), so the user-interface thread only copies the picture into the window. It keeps
// only the newest picture and posts one wake-up to the user-interface thread, which takes it. The
// streaming thread never waits for the user-interface thread (stopping a graph waits for the
// streaming thread), and a display that falls behind skips frames instead of queueing them.
#pragma once

#include <QImage>
#include <QRect>

#include <functional>
#include <memory>

#include "base/owner_thread_queue.h"

namespace orvx {

class VideoSurface;  // capture/usb/video_surface.h: the engine's preview interface

struct UsbPreviewTargets {
    std::function<void(QImage frame)> showFrame;        // UI thread
    std::function<void(const QRect& rectangle)> place;  // UI thread
    std::function<void(bool visible)> setVisible;       // UI thread
};

// receiver lives on the user-interface thread; the targets run there, and only while receiver
// lives. The result is handed to UsbCapture::SetVideoSurface.
std::shared_ptr<VideoSurface> MakeUsbPreviewSurface(OwnerThreadQueue* receiver,
                                                    UsbPreviewTargets targets);

}  // namespace orvx
