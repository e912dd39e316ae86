// ResizeWatch: calls back with the new size whenever the watched widget is resized, whoever
// resized it (the window manager's tiling, snapping or keyboard moves as well as our own
// maximise button). Owner thread: the UI thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <QResizeEvent>
#include <QWidget>

#include <functional>
#include <utility>

namespace orvx {

class ResizeWatch : public QObject {
public:
    explicit ResizeWatch(std::function<void(const QSize&)> resized)
        : resized_(std::move(resized)) {}

    void Watch(QWidget* widget) {
        if (widget != nullptr) {
            widget->installEventFilter(this);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && resized_) {
            resized_(static_cast<QResizeEvent*>(event)->size());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(const QSize&)> resized_;
};

}  // namespace orvx
