#include "ui/controls/wnd_ui.h"

namespace orvx {

CWndUI::CWndUI(QWidget* parent) : UiControl(parent) {}

CWndUI::~CWndUI() = default;  // the hosted widget goes with its parent window

bool CWndUI::Attach(QWidget* surface) {
    if (surface == nullptr) {
        return false;
    }
    surface_ = surface;
    ShowSurface(IsVisible() && IsInternVisible());
    return true;
}

void CWndUI::SetVisible(bool visible) {
    UiControl::SetVisible(visible);
    ShowSurface(visible && IsInternVisible());
}

void CWndUI::SetInternVisible(bool visible) {
    UiControl::SetInternVisible(visible);
    // Shown only while the control itself is visible: a page coming back must not uncover a
    // surface that code hid.
    ShowSurface(visible && IsVisible());
}

void CWndUI::ShowSurface(bool show) {
    if (surface_ != nullptr) {
        surface_->setVisible(show);
    }
}

}  // namespace orvx
