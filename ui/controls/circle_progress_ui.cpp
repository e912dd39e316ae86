/*
 * Draws a clockwise red arc over the progress bar's background image, with its sweep taken from
 * the value's share of the range.
 */
#include "ui/controls/circle_progress_ui.h"

#include <QPainter>
#include <QPen>

namespace orvx {

CCircleProgressUI::CCircleProgressUI(QWidget* parent) : UiProgress(parent) {}

int CCircleProgressUI::SweepDegrees() const {
    const int range = MaxValue() - MinValue();
    if (range <= 0) {
        return 0;
    }
    // Example: min 0, max 200, value 50 gives 50/200*360 = 90 degrees.
    return static_cast<int>(static_cast<double>(Value()) / range * 360.0);
}

QRect CCircleProgressUI::ArcBox() const {
    // A 100x100 control gives a box at (10,9) of 78x78; controls narrower or shorter than 23 px
    // give an empty box and no arc.
    return {10, 9, width() - 22, height() - 22};
}

void CCircleProgressUI::PaintBkImage(QPainter& painter) {
    UiProgress::PaintBkImage(painter);
    const int sweep = SweepDegrees();
    const QRect box = ArcBox();
    if (sweep == 0 || box.width() <= 0 || box.height() <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFF, 0x00, 0x00), 2.0));
    painter.setBrush(Qt::NoBrush);
    // Qt counts angles counter-clockwise in 1/16 degree: a clockwise sweep is negative.
    painter.drawArc(box, 0, -sweep * 16);
    painter.restore();
}

}  // namespace orvx
