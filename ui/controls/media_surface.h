// MediaSurface: the child widget a CWndUI hosts, into which other code draws video frames and
// which other code moves. It is a drawing surface only: it takes no part in the kit's layout,
// so repainting it never starts a layout pass.
//
// The USB engine's preview interface is another thing: VideoSurface in capture/usb.
//
// Owner thread: the UI thread.
#pragma once

#include <QPainter>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace orvx {

class MediaSurface : public QWidget {
public:
    // Draws into the surface; called from paintEvent after the black background is filled.
    using PaintHandler = std::function<void(QPainter& painter, const QRect& surface)>;

    // `name` ("WndMediaDisplay", "WndRecodeTime") becomes the objectName and the window title.
    MediaSurface(QWidget* parentWindow, const QString& name);

    void SetPaintHandler(PaintHandler handler);
    // The part of the surface the paint handler will cover with an opaque picture; the black
    // background is filled only outside it, so a full-surface video frame is written once per
    // paint, not twice. Asked before each paint; none set (or an empty result) fills it all.
    using CoverQuery = std::function<QRect(const QRect& surface)>;
    void SetCoverQuery(CoverQuery query);
    // Number of paints so far (tests and benchmarks).
    uint64_t PaintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintHandler paintHandler_;
    CoverQuery coverQuery_;
    uint64_t paints_ = 0;
};

}  // namespace orvx
