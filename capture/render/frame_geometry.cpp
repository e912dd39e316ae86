/*
 * Computes the zoom crop on the surface, maps it into picture pixels and derives the decode size
 * from it. The last two both start from ZoomCropOnSurface, so they agree on the crop.
 */
#include "capture/render/frame_geometry.h"

#include <algorithm>

namespace orvx {
namespace {

// The crop in surface pixels; 0 when the plain picture is shown. 64-bit: a zoom step sent by
// another process may be as large as INT32_MAX.
int64_t CropPixels(QSize surface, int32_t zoomLevel) {
    if (zoomLevel <= 0)
        return 0;
    // 64-bit, so 24 * INT32_MAX cannot overflow; a 960x540 surface at step 2 gives 48.
    const int64_t crop = kZoomPixelsPerStep * zoomLevel;
    if (crop >= surface.width() || crop >= surface.height())
        return 0;
    return crop;
}

}  // namespace

QRect ZoomCropOnSurface(QSize surface, int32_t zoomLevel) {
    if (surface.isEmpty())
        return {};
    const int crop = static_cast<int>(CropPixels(surface, zoomLevel));
    return QRect(crop, crop, surface.width() - crop, surface.height() - crop);
}

QRectF PictureSourceRect(QSize picture, QSize surface, int32_t zoomLevel) {
    if (picture.isEmpty() || surface.isEmpty())
        return {};
    const QRect crop = ZoomCropOnSurface(surface, zoomLevel);
    // A 1920x1080 picture on a 960x540 surface scales by 2, so the step-2 crop (48, 48, 912x492)
    // becomes (96, 96, 1824x984).
    const double scaleX = static_cast<double>(picture.width()) / surface.width();
    const double scaleY = static_cast<double>(picture.height()) / surface.height();
    return QRectF(crop.x() * scaleX, crop.y() * scaleY, crop.width() * scaleX,
                  crop.height() * scaleY);
}

QSize DecodeTargetSize(QSize surface, int32_t zoomLevel) {
    if (surface.isEmpty())
        return {};
    const QRect crop = ZoomCropOnSurface(surface, zoomLevel);
    // Rounds surface squared over crop upward: 960x540 at step 2 gives 1011x593. With no crop the
    // result is the surface itself. Each side is capped at 65536.
    const int64_t width =
        (static_cast<int64_t>(surface.width()) * surface.width() + crop.width() - 1) / crop.width();
    const int64_t height =
        (static_cast<int64_t>(surface.height()) * surface.height() + crop.height() - 1) /
        crop.height();
    return QSize(static_cast<int>(std::min<int64_t>(width, 1 << 16)),
                 static_cast<int>(std::min<int64_t>(height, 1 << 16)));
}

}  // namespace orvx
