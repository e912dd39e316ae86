// CCircleProgressUI: a round gauge. Over the background image it draws an antialiased red arc
// (2 px) in the control's rectangle shrunk to (left + 10, top + 9, width - 22, height - 22),
// starting at 3 o'clock and running clockwise by value / (max - min) * 360 degrees, truncated
// toward zero. The sweep uses the value alone, not value - min (min 50, max 150, value 100 is a
// full circle). Then the progress bar's own drawing (foreground image) follows.
#pragma once

#include "kit/basic_controls.h"

namespace orvx {

class CCircleProgressUI : public UiProgress {
public:
    explicit CCircleProgressUI(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("CircleProgress"); }

    // The arc's sweep in whole degrees (clockwise); 0 while max does not exceed min, where the
    // sweep is undefined and no arc is drawn.
    int SweepDegrees() const;
    // The rectangle the arc's ellipse is inscribed in, in control coordinates.
    QRect ArcBox() const;

protected:
    void PaintBkImage(QPainter& painter) override;
};

}  // namespace orvx
