/*
 * Turns mouse drags on the fitted picture into marks kept in picture pixels. A press starts a
 * pending mark, or adds a text label at once. Moves update the pending mark, and the release runs
 * the line check and commits the mark to marks_. Each committed change repaints and raises the
 * marks-changed notification. PictureRect is the single source of placement: ToPicture, ToControl
 * and paintEvent all derive from it, so hits and drawing agree.
 */
#include "ui/controls/annotate_canvas_ui.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvx {

CAnnotateCanvasUI::CAnnotateCanvasUI(QWidget* parent)
    : UiControl(parent), colour_(gallery::MarkColours().front()) {
    setMouseTracking(false);
}

void CAnnotateCanvasUI::SetPicture(QImage picture) {
    // Marks are in picture coordinates, so the old picture's marks and any drag in progress are
    // dropped with it.
    picture_ = std::move(picture);
    marks_ = {};
    pending_.reset();
    update();
}

// An 8 px margin on each side: a 416x316 control showing a 640x480 picture gets a 400x300 area, a
// 400x300 fit and its top-left at (8,8).
QRectF CAnnotateCanvasUI::PictureRect() const {
    if (picture_.isNull())
        return {};
    const QSizeF area = QSizeF(size()) - QSizeF(16, 16);
    const QSizeF fitted = QSizeF(picture_.size()).scaled(area, Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
}

QPointF CAnnotateCanvasUI::ToPicture(const QPointF& point) const {
    const QRectF place = PictureRect();
    if (place.isEmpty())
        return {};
    // With that fit the scale is 640/400 = 1.6, so control point (108,58) maps to picture
    // (160,80). The result is clamped to the last pixel, so a press on the edge stays inside.
    const double scale = picture_.width() / place.width();
    const QPointF inside = (point - place.topLeft()) * scale;
    return QPointF(std::clamp(inside.x(), 0.0, static_cast<double>(picture_.width() - 1)),
                   std::clamp(inside.y(), 0.0, static_cast<double>(picture_.height() - 1)));
}

QPointF CAnnotateCanvasUI::ToControl(const QPointF& point) const {
    const QRectF place = PictureRect();
    if (picture_.isNull())
        return {};
    return place.topLeft() + point * (place.width() / picture_.width());
}

void CAnnotateCanvasUI::Changed() {
    update();
    SendNotify(QLatin1String(notify::kMarksChanged));
}

void CAnnotateCanvasUI::Undo() {
    if (marks_.Undo())
        Changed();
}

void CAnnotateCanvasUI::Redo() {
    if (marks_.Redo())
        Changed();
}

// A press that is not the left button, comes with no picture or lands outside the picture goes to
// the base class and starts no mark.
void CAnnotateCanvasUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || picture_.isNull() ||
        !PictureRect().contains(event->position())) {
        UiControl::mousePressEvent(event);
        return;
    }
    const QPointF at = ToPicture(event->position());
    gallery::Mark mark;
    mark.kind = tool_;
    mark.colour = colour_;
    mark.points = {at};
    if (tool_ == gallery::MarkKind::Text) {
        const QString text = labelSource_ ? labelSource_() : QString();
        if (text.trimmed().isEmpty())
            return;
        mark.text = text;
        marks_.Add(std::move(mark));
        Changed();
        return;
    }
    // Every tool except freehand keeps two points, start and end; a move replaces only the end.
    if (tool_ != gallery::MarkKind::Freehand)
        mark.points.push_back(at);
    pending_ = std::move(mark);
    update();
}

// Mouse tracking is off, so moves arrive only while a button is held; without a pending mark they
// do nothing.
void CAnnotateCanvasUI::mouseMoveEvent(QMouseEvent* event) {
    if (!pending_)
        return;
    const QPointF at = ToPicture(event->position());
    if (pending_->kind == gallery::MarkKind::Freehand)
        pending_->points.push_back(at);
    else
        pending_->points.back() = at;
    update();
}

void CAnnotateCanvasUI::mouseReleaseEvent(QMouseEvent* event) {
    if (!pending_ || event->button() != Qt::LeftButton)
        return;
    // Moving once more folds the release point into the mark before it is taken out of pending_.
    mouseMoveEvent(event);
    gallery::Mark mark = std::move(*pending_);
    pending_.reset();
    update();
    // A reference that is only a click is for the check to refuse with its reason; any other
    // click without a drag draws nothing.
    const QPointF span = mark.points.back() - mark.points.front();
    // Example: an arrow dragged by (1,0) has a manhattan length of 1, so it counts as a click and
    // is dropped.
    const bool clickOnly = mark.points.size() < 2 ||
                           (mark.kind != gallery::MarkKind::Freehand && span.manhattanLength() < 2);
    if (clickOnly && mark.kind != gallery::MarkKind::Reference)
        return;
    if (clickOnly)
        mark.points = {mark.points.front(), mark.points.front()};  // no length, whatever the zoom
    const bool checked =
        mark.kind == gallery::MarkKind::Reference || mark.kind == gallery::MarkKind::Measure;
    // The check may change the mark, for example filling in a length; a refusal drops the mark.
    if (checked && lineCheck_ && !lineCheck_(mark))
        return;
    // A click-only reference is offered to the check but is never added.
    if (clickOnly)
        return;
    marks_.Add(std::move(mark));
    Changed();
}

void CAnnotateCanvasUI::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x18, 0x1a, 0x1f));
    if (picture_.isNull())
        return;
    const QRectF place = PictureRect();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place, picture_);
    // The marks in picture coordinates, scaled like the picture, so what is seen is what is saved.
    painter.save();
    painter.translate(place.topLeft());
    painter.scale(place.width() / picture_.width(), place.height() / picture_.height());
    // Copied so the pending mark can be drawn with the others without entering the list.
    std::vector<gallery::Mark> shown = marks_.Marks();
    if (pending_)
        shown.push_back(*pending_);
    gallery::PaintMarks(painter, shown, picture_.size());
    painter.restore();
}

}  // namespace orvx
