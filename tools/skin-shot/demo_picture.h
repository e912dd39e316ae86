// A made-up camera picture for the screenshots of a connected camera: the inside of a pipe lit
// by the camera's LED ring. Always the same picture for the same size.
#pragma once

#include <QPainter>
#include <QRect>

namespace orvx {

void DrawPipeInspectionPicture(QPainter& painter, const QRect& area);

}  // namespace orvx
