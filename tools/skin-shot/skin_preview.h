// Builds the skin's windows on their own, without cameras or page handlers, so the skin can be
// looked at (orvx-skin-shot) and its geometry tested. The custom elements are the program's
// own (DialogBuilderCallbackEx, and CLoadingUI for the loading window).
//
// Owner thread: the UI thread (a QApplication must exist).
#pragma once

#include <QString>

#include "kit/win_dui_base.h"
#include "ui/controls/dialog_builder_callback_ex.h"
#include "ui/pages/language_texts.h"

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
    DialogBuilderCallbackEx customControls_;
};

// Starts the spinner `control` and advances it to frame `frame`. Returns false when `control`
// is not a spinner or cannot start.
bool ShowSpinnerFrame(UiControl* control, int frame);

// Puts the texts of `language` on the window's controls: the language table of the main
// window's pages (with the help and contact variants) and the picker's texts.
void ApplyPreviewLanguage(PaintManager& manager, UiLanguage language);

}  // namespace orvx
