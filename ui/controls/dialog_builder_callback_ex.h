// DialogBuilderCallbackEx: the factory for the custom elements of the skin's layouts.
//
//   "CircleProgress"  -> CCircleProgressUI
//   "ChildLayoutEx"   -> CChildLayoutExUI
//   "GalleryView"     -> CGalleryUI (the gallery page's grid of thumbnails)
//   "WndMediaDisplay" -> CWndUI hosting a MediaSurface "WndMediaDisplay" at 0,80, 935 x 620
//   "WndRecodeTime"   -> CWndUI hosting a half-transparent MediaSurface "WndRecodeTime" at
//                        792,80, 84 x 18
//   anything else     -> nullptr (the kit decides)
//
// Tags compare exactly (case-sensitive). "WebBrowserEx" is not offered: no layout uses it.
// The surfaces are children of the parent window given here; without one the CWndUI is
// still created, hosting nothing.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "kit/layout_builder.h"

namespace orvx {

class CWndUI;

// Places of the hosted surfaces when a page creates them (the video area of the main window
// at its default size, and the recording-time overlay).
inline constexpr QRect kMediaDisplayPlace{0, 80, 935, 620};
inline constexpr QRect kRecodeTimePlace{792, 80, 84, 18};

// A CWndUI hosting a new MediaSurface named `surfaceName`, a child of `parentWindow` at
// `place`, shown, with the given opacity (1 = opaque). With a null `parentWindow` the control
// hosts nothing.
CWndUI* MakeSurfaceControl(QWidget* parentWindow, const QString& surfaceName, const QRect& place,
                           double opacity = 1.0);

class DialogBuilderCallbackEx : public BuilderCallback {
public:
    explicit DialogBuilderCallbackEx(QWidget* parentWindow = nullptr);

    void SetParentWindow(QWidget* parentWindow) { parentWindow_ = parentWindow; }
    QWidget* ParentWindow() const { return parentWindow_; }

    UiControl* CreateControl(const QString& tag) override;

private:
    QPointer<QWidget> parentWindow_;
};

}  // namespace orvx
