// Turning a decoded picture for the live view: the same orientation that recordings and
// snapshots get (media/orientation.h), so the user sees what is stored. The zoom crop is taken
// from the turned picture, so the zoom follows the picture as shown.
//
// Pure functions; any thread (a QImage per thread).
#pragma once

#include <QImage>
#include <QSize>

#include "media/orientation.h"

namespace orvx {

// picture rotated clockwise, then mirrored (Qt's own fast paths for quarter turns). The same
// picture (shared, no copy) when orientation is upright; a null picture stays null.
QImage TurnedImage(const QImage& picture, Orientation orientation);

// The size a picture must be decoded at to cover target once turned: target with its sides
// swapped by a quarter turn.
QSize UnturnedSize(QSize target, Orientation orientation);

}  // namespace orvx
