/*
 * Draws a decoded picture into a painter, either stretched through the zoom crop or copied pixel
 * for pixel in strips.
 */
#include "capture/render/frame_painter.h"

#include <algorithm>

#include "capture/render/frame_geometry.h"

namespace orvx {

void PaintFrame(QPainter& painter, const QRect& surface, const QImage& picture, int32_t zoomLevel) {
    if (picture.isNull() || surface.isEmpty())
        return;
    const QRectF source = PictureSourceRect(picture.size(), surface.size(), zoomLevel);
    // save and restore keep the smoothing hint from staying set on the caller's painter.
    painter.save();
    // Bilinear filtering: the picture is shrunk or enlarged by non-integer factors every frame.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(surface), picture, source);
    painter.restore();
}

void DrawPictureUnscaled(QPainter& painter, QPoint at, const QImage& picture) {
    constexpr int kStripRows = 64;
    for (int y = 0; y < picture.height(); y += kStripRows) {
        // The last strip is shorter: 620 rows go as nine strips of 64 and one of 44.
        const int rows = std::min(kStripRows, picture.height() - y);
        painter.drawImage(at + QPoint(0, y), picture, QRect(0, y, picture.width(), rows));
    }
}

}  // namespace orvx
