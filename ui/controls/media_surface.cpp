#include "ui/controls/media_surface.h"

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

void MediaSurface::paintEvent(QPaintEvent* /*event*/) {
    ++paints_;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (paintHandler_) {
        paintHandler_(painter, rect());
    }
}

}  // namespace orvx
