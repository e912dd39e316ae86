// Builds the skin's windows on their own, without cameras or page handlers, so the skin can be
// looked at (orvx-skin-shot) and its geometry tested.
//
// The custom tags of the layouts get stand-ins that look like the real controls at rest:
// "ChildLayoutEx" loads its page, "WndMediaDisplay" is an empty area, "Loading" shows one frame
// of its strip.
//
// Owner thread: the UI thread (a QApplication must exist).
#pragma once

#include <QString>

#include "kit/win_dui_base.h"

namespace orvx {

class SkinPreviewWindow : public WinDuiBase {
public:
    // `layoutFile` is one of the skin's window layouts ("WinMainDlg.xml", ...).
    explicit SkinPreviewWindow(QString layoutFile, QString className = QStringLiteral("Preview"));

    QString GetSkinFile() const override { return layoutFile_; }
    QString GetWindowClassName() const override { return className_; }
    UiControl* CreateControl(const QString& tag) override;

private:
    QString layoutFile_;
    QString className_;
};

// The stand-in for a custom tag, or nullptr for tags that are not the skin's custom ones.
// `callback` builds the custom tags inside pages that a "ChildLayoutEx" loads.
UiControl* CreatePreviewControl(const QString& tag, BuilderCallback* callback);

// Shows frame `frame` of a preview spinner ("Loading"). Returns false when `control` is not one.
bool ShowSpinnerFrame(UiControl* control, int frame);

}  // namespace orvx
