#include "tools/skin-shot/demo_picture.h"

#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>

namespace orvx {

void DrawPipeInspectionPicture(QPainter& painter, const QRect& area) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    // The far end of the pipe is slightly off centre, as with a hand-held probe.
    const QPointF vanishing(area.center().x() + area.width() * 0.06,
                            area.center().y() - area.height() * 0.04);
    const qreal reach = std::hypot(area.width(), area.height()) * 0.62;

    QRadialGradient walls(vanishing, reach);
    walls.setColorAt(0.0, QColor(6, 5, 4));
    walls.setColorAt(0.12, QColor(22, 16, 11));
    walls.setColorAt(0.35, QColor(74, 52, 33));
    walls.setColorAt(0.65, QColor(146, 104, 64));
    walls.setColorAt(1.0, QColor(214, 170, 116));
    painter.fillRect(area, walls);

    // Pipe joints: rings that crowd together towards the far end.
    painter.setBrush(Qt::NoBrush);
    for (int ring = 1; ring <= 9; ++ring) {
        const qreal radius = reach * std::pow(0.72, ring);
        QColor seam(255, 225, 180, 48 - ring * 4);
        painter.setPen(QPen(seam, std::max(1.0, 5.0 - ring * 0.5)));
        painter.drawEllipse(vanishing, radius * 1.08, radius);
    }

    // Rust and deposits: fixed seed, so every run draws the same spots.
    QRandomGenerator random(20261216);
    painter.setPen(Qt::NoPen);
    for (int spot = 0; spot < 260; ++spot) {
        const qreal angle = random.generateDouble() * 2 * M_PI;
        const qreal depth = 0.18 + random.generateDouble() * 0.8;
        const qreal radius = reach * depth;
        const QPointF at(vanishing.x() + std::cos(angle) * radius * 1.08,
                         vanishing.y() + std::sin(angle) * radius);
        const qreal size = (1.5 + random.generateDouble() * 7.0) * depth;
        painter.setBrush(
            QColor(96 + random.bounded(60), 48 + random.bounded(30), 20, 60 + random.bounded(120)));
        painter.drawEllipse(at, size * 1.6, size);
    }

    // The LED ring's glare on the near wall.
    QRadialGradient glare(QPointF(area.left() + area.width() * 0.18, area.bottom()),
                          area.height() * 0.55);
    glare.setColorAt(0.0, QColor(255, 246, 225, 110));
    glare.setColorAt(1.0, QColor(255, 246, 225, 0));
    painter.fillRect(area, glare);
    painter.restore();
}

}  // namespace orvx
