// Where a WiFi picture lands on the video surface, with and without zoom.
//
// The picture is stretched over the whole surface; its aspect ratio is not kept. A zoom step
// n > 0 shows only the part of that stretched picture from (z, z) to the surface's bottom-right
// corner, z = 24 * n surface pixels, stretched back over the whole surface: each step enlarges
// the picture toward its bottom-right corner, which stays in place. For example a 960 x 540
// surface at zoom step 2 shows the stretched picture's rectangle from (48, 48) to (960, 540).
//
// A zoom step of 0 or below, or a crop that reaches the surface's width or height, shows the
// plain picture. Pure functions; any thread.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <cstdint>

namespace orvx {

inline constexpr int64_t kZoomPixelsPerStep = 24;

// The shown part of the stretched picture, in surface pixels (origin at the surface's top-left
// corner). The whole surface when the zoom shows the plain picture; empty for an empty surface.
QRect ZoomCropOnSurface(QSize surface, int32_t zoomLevel);

// The same part in the picture's own pixels, for drawing straight from the decoded picture
// (one resampling instead of two). Empty when the picture or the surface is empty.
QRectF PictureSourceRect(QSize picture, QSize surface, int32_t zoomLevel);

// The size the picture should be decoded at so that the zoomed part still has the surface's
// resolution: the surface magnified by the zoom. Never smaller than the surface.
QSize DecodeTargetSize(QSize surface, int32_t zoomLevel);

}  // namespace orvx
