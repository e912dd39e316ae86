// VideoDisplay: the picture of the main window's video area. It keeps the last picture that
// arrived (a decoded WiFi JPEG or a USB preview frame) and paints it over the video surface
// hosted by "WndMedia", so a picture the decoder rejects leaves the previous one on screen.
//
// WiFi pictures are stretched over the whole surface, through the zoom crop of
// capture/render/frame_geometry.h (z = 24 * zoomLevel). USB pictures are stretched over the
// rectangle the USB engine placed them at.
//
// The expensive steps run before the user-interface thread sees a picture: PrepareJpeg
// decodes, turns (SetOrientation; capture/render/frame_orientation.h) and resamples a WiFi
// picture on the stream's own thread for the surface's last known size, so painting is a plain
// copy. A picture made for another size (the window was just resized) is stretched once and the
// next one fits again. USB frames are turned when they are shown. The zoom and the USB rectangle
// apply to the picture as shown.
//
// Owner thread: the UI thread, except where a member says otherwise. Nothing is kept between
// frames but the last picture.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "capture/manager/source_kind.h"
#include "media/orientation.h"

namespace orvx {

class VideoDisplay {
public:
    VideoDisplay() = default;
    VideoDisplay(const VideoDisplay&) = delete;
    VideoDisplay& operator=(const VideoDisplay&) = delete;

    // Paints into surface, the ui/controls MediaSurface a CWndUI hosts (not owned). Any other
    // widget, or none, makes every call a no-op but the counters.
    void Attach(QWidget* surface);
    QWidget* Surface() const { return surface_; }

    // Decodes one WiFi JPEG for the surface's size at zoomLevel and repaints. false (and the
    // previous picture stays) when the decoder rejects it. The bytes are not kept.
    bool ShowJpeg(const uint8_t* jpeg, size_t length, int32_t zoomLevel);

    // Any thread: decodes one WiFi JPEG at zoomLevel for the surface's last known size, turns it
    // as SetOrientation last said and resamples it to that size (a null image when the decoder
    // rejects it, which is counted in FramesRejected). The bytes are not kept. Hand the result to
    // ShowPrepared.
    QImage PrepareJpeg(const uint8_t* jpeg, size_t length, int32_t zoomLevel);
    // Shows a picture PrepareJpeg made and repaints at once; false (the previous picture
    // stays) for a null one.
    bool ShowPrepared(QImage picture);
    // Any thread: the surface's size as last seen on the UI thread (empty before Attach).
    QSize SurfaceSize() const;

    // A USB preview frame (Format_RGB32, possibly sharing the engine's buffer) and repaints.
    void ShowUsbFrame(QImage frame);
    // Where the USB picture goes, in surface pixels; an empty rectangle means the whole surface.
    void SetUsbRectangle(const QRect& rectangle);

    // How pictures are turned from now on; a USB picture on screen is turned again at once, a
    // WiFi picture (which came turned) with the next one.
    void SetOrientation(Orientation orientation);
    Orientation CurrentOrientation() const { return orientation_; }

    // Forgets the picture (the surface shows black).
    void Clear();

    // A line the video area shows in place of a picture while none comes ("Reconnecting…"):
    // the last picture is dropped so a frozen frame never passes for a live one. The next
    // picture that arrives replaces the text. An empty text removes it.
    void SetStatusText(const QString& text);
    QString StatusText() const { return statusText_; }

    // Called after each paint of a picture; for the latency benchmark.
    void SetPaintObserver(std::function<void()> observer) { paintObserver_ = std::move(observer); }

    uint64_t FramesShown() const { return framesShown_; }
    uint64_t FramesRejected() const { return framesRejected_.load(); }
    // Paints of the surface that drew a picture.
    uint64_t PicturesPainted() const { return picturesPainted_; }
    bool HasPicture() const { return !picture_.isNull(); }
    QSize PictureSize() const { return picture_.size(); }

private:
    void Paint(QPainter& painter, const QRect& surface);
    void PaintStatus(QPainter& painter, const QRect& surface);
    void RememberSurfaceSize(QSize size);
    // Where the picture goes on a surface of that rectangle; empty without a picture.
    QRect PictureArea(const QRect& surface) const;

    QPointer<QWidget> surface_;
    QImage picture_;   // as shown: turned
    QImage unturned_;  // as it came (shares its pixels with the camera's frame or the decode)
    Orientation orientation_;
    // orientation_ for PrepareJpeg's thread: degrees << 8 | mirror.
    std::atomic<uint32_t> orientationForDecode_{0};
    SourceKind source_ = SourceKind::None;
    QRect usbRectangle_;
    QString statusText_;
    uint64_t framesShown_ = 0;
    std::atomic<uint64_t> framesRejected_{0};  // also counted by PrepareJpeg's thread
    // The surface's width << 32 | height, written on the UI thread, read by PrepareJpeg's.
    std::atomic<uint64_t> surfaceSize_{0};
    uint64_t picturesPainted_ = 0;
    std::function<void()> paintObserver_;
};

}  // namespace orvx
