// CAnnotateCanvasUI ("AnnotateCanvas" in a layout): the annotator's drawing surface. It shows
// the picture fitted into the control and turns mouse drags into marks in picture coordinates:
// an arrow from press to release, an ellipse in the dragged box, a freehand line along the
// path, a text label where the mouse is pressed, or a reference or measured line from press to
// release (shown with its length while it is dragged). Raises "markschanged" after every
// change.
//
// Owner thread: the UI thread.
#pragma once

#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>

#include "gallery/annotation.h"
#include "kit/control.h"

namespace orvx {

namespace notify {
inline constexpr char kMarksChanged[] = "markschanged";
}

class CAnnotateCanvasUI : public UiControl {
public:
    explicit CAnnotateCanvasUI(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("AnnotateCanvas"); }

    void SetPicture(QImage picture);
    const QImage& Picture() const { return picture_; }
    void SetTool(gallery::MarkKind tool) { tool_ = tool; }
    gallery::MarkKind Tool() const { return tool_; }
    void SetColour(const QColor& colour) { colour_ = colour; }
    QColor Colour() const { return colour_; }
    // Where a text label's words come from when one is placed (the window's edit); a click
    // with the text tool and no words adds nothing.
    void SetLabelSource(std::function<QString()> source) { labelSource_ = std::move(source); }
    // Asked before a Reference or Measure line is added, also for a reference that is only a
    // click: it may fill in the mark (a reference's length) and refuses it by returning false
    // (after telling the user why). Without one, such lines are added as drawn.
    void SetLineCheck(std::function<bool(gallery::Mark&)> check) { lineCheck_ = std::move(check); }

    gallery::MarkList& Marks() { return marks_; }
    void Undo();
    void Redo();

    // Where the picture is drawn, in control coordinates, and the mapping both ways.
    QRectF PictureRect() const;
    QPointF ToPicture(const QPointF& point) const;
    QPointF ToControl(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Changed();

    QImage picture_;
    gallery::MarkList marks_;
    std::optional<gallery::Mark> pending_;  // the mark being dragged
    gallery::MarkKind tool_ = gallery::MarkKind::Arrow;
    QColor colour_;
    std::function<QString()> labelSource_;
    std::function<bool(gallery::Mark&)> lineCheck_;
};

}  // namespace orvx
