/*
 * Maps layout tags to the skin's custom controls. The two surface tags share MakeSurfaceControl,
 * which creates a MediaSurface in the builder's parent window at a fixed place and wraps it in a
 * CWndUI.
 */
#include "ui/controls/dialog_builder_callback_ex.h"

#include <QGraphicsOpacityEffect>

#include "ui/controls/child_layout_ex_ui.h"
#include "ui/controls/circle_progress_ui.h"
#include "ui/controls/gallery_view_ui.h"
#include "ui/controls/media_surface.h"
#include "ui/controls/wnd_ui.h"

namespace orvx {

CWndUI* MakeSurfaceControl(QWidget* parentWindow, const QString& surfaceName, const QRect& place,
                           double opacity) {
    auto* control = new CWndUI;
    if (parentWindow == nullptr) {
        return control;  // no window to host it in: the control shows nothing
    }
    auto* surface = new MediaSurface(parentWindow, surfaceName);
    surface->setGeometry(place);
    // The opacity effect is attached only below 1, so opaque surfaces draw without one; the effect
    // is a child of the surface and is deleted with it.
    if (opacity < 1.0) {
        auto* effect = new QGraphicsOpacityEffect(surface);
        effect->setOpacity(opacity);
        surface->setGraphicsEffect(effect);
    }
    surface->show();
    control->Attach(surface);
    return control;
}

DialogBuilderCallbackEx::DialogBuilderCallbackEx(QWidget* parentWindow)
    : parentWindow_(parentWindow) {}

UiControl* DialogBuilderCallbackEx::CreateControl(const QString& tag) {
    if (tag == QLatin1String("CircleProgress")) {
        return new CCircleProgressUI;
    }
    if (tag == QLatin1String("ChildLayoutEx")) {
        return new CChildLayoutExUI;
    }
    if (tag == QLatin1String("GalleryView")) {
        return new CGalleryUI;
    }
    // parentWindow_ is a QPointer, so a window that was destroyed reads as null here and the
    // control hosts nothing.
    if (tag == QLatin1String("WndMediaDisplay")) {
        return MakeSurfaceControl(parentWindow_, QStringLiteral("WndMediaDisplay"),
                                  kMediaDisplayPlace);
    }
    if (tag == QLatin1String("WndRecodeTime")) {
        // Constant alpha 128 of 255.
        return MakeSurfaceControl(parentWindow_, QStringLiteral("WndRecodeTime"), kRecodeTimePlace,
                                  128.0 / 255.0);
    }
    return nullptr;
}

}  // namespace orvx
