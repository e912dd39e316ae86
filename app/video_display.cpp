#include "video_display.h"

#include <QPainter>

#include <algorithm>

#include "capture/render/frame_decoder.h"
#include "capture/render/frame_geometry.h"
#include "capture/render/frame_orientation.h"
#include "ui/controls/media_surface.h"

namespace orvx {

void VideoDisplay::Attach(QWidget* surface) {
    surface_ = surface;
    if (auto* mediaSurface = dynamic_cast<MediaSurface*>(surface)) {
        mediaSurface->SetPaintHandler(
            [this](QPainter& painter, const QRect& area) { Paint(painter, area); });
    }
}

bool VideoDisplay::ShowJpeg(const uint8_t* jpeg, size_t length, int32_t zoomLevel) {
    const QSize surfaceSize = surface_ ? surface_->size() : QSize();
    QImage decoded;
    if (!DecodeJpegFrame(jpeg, length,
                         UnturnedSize(DecodeTargetSize(surfaceSize, zoomLevel), orientation_),
                         &decoded)) {
        ++framesRejected_;
        return false;
    }
    unturned_ = std::move(decoded);
    picture_ = TurnedImage(unturned_, orientation_);
    statusText_.clear();
    source_ = SourceKind::Wifi;
    zoomLevel_ = zoomLevel;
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
    orientation_ = Canonical(orientation);
    if (!picture_.isNull()) {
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
    font.setPixelSize(std::max(14, surface.height() / 24));
    painter.setFont(font);
    painter.setPen(QColor(0xE0, 0xE0, 0xE0));
    painter.drawText(surface, Qt::AlignCenter | Qt::TextWordWrap, statusText_);
}

void VideoDisplay::Paint(QPainter& painter, const QRect& surface) {
    if (picture_.isNull()) {
        if (!statusText_.isEmpty()) {
            PaintStatus(painter, surface);
        }
        return;
    }
    if (source_ == SourceKind::Usb) {
        const QRect target = usbRectangle_.isEmpty() ? surface : usbRectangle_;
        painter.drawImage(target, picture_);
    } else {
        // A plain stretch (nearest pixel), as the system's picture renderer stretched it: a
        // filtered stretch of every 720p picture costs more than decoding it.
        painter.drawImage(QRectF(surface), picture_,
                          PictureSourceRect(picture_.size(), surface.size(), zoomLevel_));
    }
    ++picturesPainted_;
    if (paintObserver_) {
        paintObserver_();
    }
}

}  // namespace orvx
