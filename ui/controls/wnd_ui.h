// CWndUI: a kit control that hosts a separate child widget of the window (the video surface).
//
// The hosted widget is not a child of the control and does not follow layout passes: it keeps
// the place it was created with until other code moves it. Hiding the control (SetVisible) or
// its page (SetInternVisible, from a tab switch) hides the hosted widget too; showing them shows
// it again at its last place.
//
// Owner thread: the UI thread.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "kit/control.h"

namespace orvx {

class CWndUI : public UiControl {
public:
    explicit CWndUI(QWidget* parent = nullptr);
    ~CWndUI() override;

    // Hosts `surface` (not owned: it belongs to its parent window). Returns false and changes
    // nothing when `surface` is null.
    bool Attach(QWidget* surface);
    // The hosted widget, nullptr until one is attached (or after it was deleted).
    QWidget* Surface() const { return surface_; }

    void SetVisible(bool visible) override;
    void SetInternVisible(bool visible) override;

private:
    void ShowSurface(bool show);
    QPointer<QWidget> surface_;
};

}  // namespace orvx
