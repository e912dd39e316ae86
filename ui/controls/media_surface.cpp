/*
 * A widget whose paint event fills black only where the cover query says the picture will not be,
 * then hands the painter to the paint handler. The covered rectangle is clipped to the widget; an
 * empty result, or no query at all, fills the whole surface.
 */
#include "ui/controls/media_surface.h"

#include <QRegion>

namespace orvx {

MediaSurface::MediaSurface(QWidget* parentWindow, const QString& name) : QWidget(parentWindow) {
    setObjectName(name);
    setWindowTitle(name);
    // Every pixel is drawn in paintEvent: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MediaSurface::SetPaintHandler(PaintHandler handler) {
    paintHandler_ = std::move(handler);
    update();
}

void MediaSurface::SetCoverQuery(CoverQuery query) {
    coverQuery_ = std::move(query);
}

void MediaSurface::paintEvent(QPaintEvent* /*event*/) {
    ++paints_;
    QPainter painter(this);
    const QRect covered = coverQuery_ ? coverQuery_(rect()) & rect() : QRect();
    if (covered.isEmpty()) {
        painter.fillRect(rect(), Qt::black);
    } else if (covered != rect()) {
        // Subtracting the covered rectangle from the widget's region gives the rectangles around
        // it, and each one is filled separately.
        for (const QRect& part : QRegion(rect()).subtracted(covered)) {
            painter.fillRect(part, Qt::black);
        }
    }
    if (paintHandler_) {
        paintHandler_(painter, rect());
    }
}

}  // namespace orvx
