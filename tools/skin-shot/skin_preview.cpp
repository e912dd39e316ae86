/*
 * Fills in the skin preview window's hooks and helpers. The layout's "Loading" tag becomes a
 * CLoadingUI and every other tag goes to the custom-control factory, bound to the window being
 * built. ShowSpinnerFrame starts a spinner and feeds it timer events to reach a given frame, and
 * ApplyPreviewLanguage sets the language texts plus the camera picker's own texts.
 */
#include "tools/skin-shot/skin_preview.h"

#include <utility>

#include "base/qt_text.h"
#include "kit/paint_manager.h"
#include "ui/controls/loading_ui.h"
#include "ui/pages/main_window_pages.h"

namespace orvx {

SkinPreviewWindow::SkinPreviewWindow(QString layoutFile, QString className)
    : layoutFile_(std::move(layoutFile)), className_(std::move(className)) {}

UiControl* SkinPreviewWindow::CreateControl(const QString& tag) {
    if (tag == QLatin1String("Loading")) {
        return new CLoadingUI;
    }
    // Hosted surfaces belong to the window being built (its paint window exists by now).
    customControls_.SetParentWindow(Manager().PaintWindow());
    return customControls_.CreateControl(tag);
}

bool ShowSpinnerFrame(UiControl* control, int frame) {
    auto* spinner = dynamic_cast<CLoadingUI*>(control);
    if (spinner == nullptr || !spinner->Start()) {
        return false;
    }
    // Each tick is one loading-timer event after Start, so frame 3 means three steps; a control
    // that is not a CLoadingUI, or fails to start, gives false.
    for (int i = 0; i < frame; ++i) {
        UiEvent tick{UiEventType::Timer, kLoadingTimerId};
        spinner->DoEvent(tick);
    }
    return true;
}

void ApplyPreviewLanguage(PaintManager& manager, UiLanguage language) {
    ApplyLanguageTexts(manager, language, false);
    const PickerTexts picker = PickerTextsFor(language);
    const std::pair<const char*, std::u16string_view> texts[] = {
        {"btn_dev_cancel", picker.cancelButton},
        {"btn_dev_ok", picker.okButton},
        {"WinSelectDev_lb", picker.prompt},
    };
    for (const auto& [name, text] : texts) {
        if (UiControl* control = manager.FindControl(QLatin1String(name))) {
            control->SetText(ToQString(text));
        }
    }
}

}  // namespace orvx
