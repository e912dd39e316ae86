/*
 * Applies an orientation to a decoded picture and gives the decode size that covers a target after
 * the turn. Both go through the canonical rotation-plus-horizontal-mirror form.
 */
#include "capture/render/frame_orientation.h"

#include <QTransform>

#include <utility>

namespace orvx {

QImage TurnedImage(const QImage& picture, Orientation orientation) {
    const Orientation turn = Canonical(orientation);
    if (picture.isNull() || turn.IsIdentity())
        return picture;
    // A zero-degree turn skips the transform and only mirrors.
    QImage turned = turn.degrees == 0 ? picture
                                      : picture.transformed(QTransform().rotate(turn.degrees),
                                                            Qt::FastTransformation);
    // Canonical orientations mirror only left to right.
    if (turn.mirror == Mirror::Horizontal)
        turned = std::move(turned).mirrored(true, false);
    return turned;
}

QSize UnturnedSize(QSize target, Orientation orientation) {
    // A quarter turn swaps the sides: a 1280x720 target needs a 720x1280 decode before turning.
    return SwapsSides(TurnOf(orientation)) ? target.transposed() : target;
}

}  // namespace orvx
