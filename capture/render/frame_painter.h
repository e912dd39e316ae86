// Drawing a decoded WiFi picture into the video widget. The widget keeps the last picture that
// decoded and calls PaintFrame from its paintEvent, so a rejected picture leaves the previous
// one on screen:
//
//   void VideoWidget::OnJpeg(const uint8_t* data, size_t length) {
//       DecodeJpegFrame(data, length, DecodeTargetSize(size(), zoomLevel), &picture_);
//       update();
//   }
//   void VideoWidget::paintEvent(QPaintEvent*) {
//       QPainter painter(this);
//       PaintFrame(painter, rect(), picture_, zoomLevel);
//   }
//
// UI thread (or any thread for a painter on a QImage).
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>

namespace orvx {

// Stretches picture over surface (its aspect ratio is not kept), through the zoom crop of
// frame_geometry.h when zoomLevel shows one. Draws nothing for a null picture or an empty
// surface. The painter's state is restored afterwards.
void PaintFrame(QPainter& painter, const QRect& surface, const QImage& picture, int32_t zoomLevel);

// Copies picture unscaled with its top-left corner at `at`, as painter.drawImage(at, picture)
// does. Qt 6 hands a copy of 96 rows or more to its thread pool and waits for it; for a live
// picture (megabytes, 30 or 60 times a second) the hand-over costs more than the copy (at
// 935x620: about 0.3 ms of CPU and ten thread switches a frame), so the picture goes down in
// strips of fewer rows, on the calling thread.
void DrawPictureUnscaled(QPainter& painter, QPoint at, const QImage& picture);

}  // namespace orvx
