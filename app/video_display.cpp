/*
 * Holds the last picture and paints it into a MediaSurface. WiFi JPEGs go through PrepareJpeg on
 * any thread and then ShowPrepared; USB frames go through ShowUsbFrame; Paint draws whichever
 * picture is kept, or the status text when there is none. The surface size and the orientation are
 * packed into atomics, so PrepareJpeg's thread reads what the UI thread last set without a lock. A
 * new picture clears the status text, and a non-empty status text drops the picture, so at most
 * one of the two is painted.
 */
#include "video_display.h"

#include <QPainter>

#include <algorithm>

#include "capture/render/frame_decoder.h"
#include "capture/render/frame_geometry.h"
#include "capture/render/frame_orientation.h"
#include "capture/render/frame_painter.h"
#include "capture/render/frame_resampler.h"
#include "ui/controls/media_surface.h"

namespace orvx {
namespace {

// A picture of exactly the drawn size is copied (nothing to resample; the copy is the same
// whatever the clip); any other is stretched, nearest pixel, as the surface always drew them.
void DrawFitted(QPainter& painter, const QRect& target, const QImage& picture) {
    if (picture.size() == target.size()) {
        DrawPictureUnscaled(painter, target.topLeft(), picture);
    } else {
        painter.drawImage(target, picture);
    }
}

}  // namespace

void VideoDisplay::Attach(QWidget* surface) {
    surface_ = surface;
    // The size is remembered at once, so a PrepareJpeg before the first paint already decodes for
    // this surface; a null surface stores an empty size.
    RememberSurfaceSize(surface != nullptr ? surface->size() : QSize());
    // Only a MediaSurface gets the paint and cover hooks; any other widget is kept, but nothing is
    // painted into it.
    if (auto* mediaSurface = dynamic_cast<MediaSurface*>(surface)) {
        mediaSurface->SetPaintHandler(
            [this](QPainter& painter, const QRect& area) { Paint(painter, area); });
        mediaSurface->SetCoverQuery([this](const QRect& area) { return PictureArea(area); });
    }
}

void VideoDisplay::RememberSurfaceSize(QSize size) {
    // Negative sizes clamp to zero. The width takes the high 32 bits and the height the low ones,
    // so 1280x720 packs to 1280 << 32 | 720, which SurfaceSize unpacks.
    const uint64_t width = static_cast<uint32_t>(std::max(0, size.width()));
    const uint64_t height = static_cast<uint32_t>(std::max(0, size.height()));
    surfaceSize_.store(width << 32 | height, std::memory_order_relaxed);
}

QSize VideoDisplay::SurfaceSize() const {
    const uint64_t packed = surfaceSize_.load(std::memory_order_relaxed);
    return QSize(static_cast<int>(packed >> 32), static_cast<int>(packed & 0xFFFFFFFFu));
}

QImage VideoDisplay::PrepareJpeg(const uint8_t* jpeg, size_t length, int32_t zoomLevel) {
    // This unpacks what SetOrientation stored: the degrees from the upper bits and the mirror from
    // the low byte.
    const uint32_t packed = orientationForDecode_.load(std::memory_order_relaxed);
    const Orientation orientation{static_cast<int32_t>(packed >> 8),
                                  static_cast<Mirror>(packed & 0xFFu)};
    const QSize surface = SurfaceSize();
    QImage picture;
    if (orientation.IsIdentity()) {
        if (!DecodeJpegForSurface(jpeg, length, surface, zoomLevel, &picture)) {
            framesRejected_.fetch_add(1, std::memory_order_relaxed);
            return {};
        }
        return picture;
    }
    // Turned between the decode and the resample, so the zoom follows the picture as shown.
    if (!DecodeJpegFrame(jpeg, length,
                         UnturnedSize(DecodeTargetSize(surface, zoomLevel), orientation),
                         &picture)) {
        framesRejected_.fetch_add(1, std::memory_order_relaxed);
        return {};
    }
    // An empty surface (before Attach or a first paint) leaves the turned picture at its decoded
    // size.
    const QImage turned = TurnedImage(picture, orientation);
    return surface.isEmpty() ? turned : FitPictureToSurface(turned, surface, zoomLevel);
}

bool VideoDisplay::ShowJpeg(const uint8_t* jpeg, size_t length, int32_t zoomLevel) {
    // The size is refreshed before preparing, so this UI-thread path decodes for the current
    // surface.
    if (surface_) {
        RememberSurfaceSize(surface_->size());
    }
    return ShowPrepared(PrepareJpeg(jpeg, length, zoomLevel));
}

bool VideoDisplay::ShowPrepared(QImage picture) {
    if (picture.isNull()) {
        return false;
    }
    picture_ = std::move(picture);
    // Dropping unturned_ keeps SetOrientation from turning an already turned WiFi picture a second
    // time.
    unturned_ = QImage();  // it came turned
    statusText_.clear();
    source_ = SourceKind::Wifi;
    ++framesShown_;
    if (surface_ && surface_->isVisible()) {
        // Drawn now, inside the hand-off, as the camera's picture is handled: the stream waits
        // for it, and the picture is on screen before the next one is taken in.
        surface_->repaint();
    }
    return true;
}

void VideoDisplay::ShowUsbFrame(QImage frame) {
    unturned_ = std::move(frame);
    // unturned_ is kept so that a later SetOrientation can turn the same frame again.
    picture_ = TurnedImage(unturned_, orientation_);
    statusText_.clear();
    source_ = SourceKind::Usb;
    ++framesShown_;
    if (surface_) {
        surface_->update();
    }
}

void VideoDisplay::SetUsbRectangle(const QRect& rectangle) {
    usbRectangle_ = rectangle;
    if (surface_) {
        surface_->update();
    }
}

void VideoDisplay::SetOrientation(Orientation orientation) {
    // The canonical form is what gets packed, so PrepareJpeg's thread sees the same value that
    // CurrentOrientation returns.
    orientation_ = Canonical(orientation);
    orientationForDecode_.store(static_cast<uint32_t>(orientation_.degrees) << 8 |
                                    static_cast<uint32_t>(orientation_.mirror),
                                std::memory_order_relaxed);
    if (!unturned_.isNull()) {
        picture_ = TurnedImage(unturned_, orientation_);
    }
    if (surface_) {
        surface_->update();
    }
}

void VideoDisplay::Clear() {
    picture_ = QImage();
    unturned_ = QImage();
    source_ = SourceKind::None;
    if (surface_) {
        surface_->update();
    }
}

void VideoDisplay::SetStatusText(const QString& text) {
    statusText_ = text;
    // An empty text only removes the line; any picture stays.
    if (!text.isEmpty()) {
        picture_ = QImage();
        unturned_ = QImage();
        source_ = SourceKind::None;
    }
    if (surface_) {
        surface_->update();
    }
}

void VideoDisplay::PaintStatus(QPainter& painter, const QRect& surface) {
    painter.fillRect(surface, Qt::black);
    QFont font = painter.font();
    // The text height is a 24th of the surface height and never under 14 px, so a 480-px surface
    // gives 20 px.
    font.setPixelSize(std::max(14, surface.height() / 24));
    painter.setFont(font);
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    painter.drawText(surface, Qt::AlignCenter | Qt::TextWordWrap, statusText_);
}

QRect VideoDisplay::PictureArea(const QRect& surface) const {
    if (picture_.isNull()) {
        return {};
    }
    // The cover query reports the USB rectangle only for a USB picture; a WiFi picture covers the
    // whole surface.
    return source_ == SourceKind::Usb && !usbRectangle_.isEmpty() ? usbRectangle_ : surface;
}

void VideoDisplay::Paint(QPainter& painter, const QRect& surface) {
    // Each paint refreshes the size that PrepareJpeg decodes for, so a resize reaches the stream's
    // thread with the next paint.
    RememberSurfaceSize(surface.size());
    if (picture_.isNull()) {
        if (!statusText_.isEmpty()) {
            PaintStatus(painter, surface);
        }
        return;
    }
    // WiFi pictures come with the zoom's crop already applied (PrepareJpeg).
    DrawFitted(painter,
               source_ == SourceKind::Usb && !usbRectangle_.isEmpty() ? usbRectangle_ : surface,
               picture_);
    ++picturesPainted_;
    if (paintObserver_) {
        paintObserver_();
    }
}

}  // namespace orvx
