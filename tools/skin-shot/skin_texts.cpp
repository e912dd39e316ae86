/*
 * Puts a preview language on an already built window by looking controls up by name through the
 * manager; a control the layout lacks is skipped, so any window layout can take either language.
 */
#include "tools/skin-shot/skin_texts.h"

#include "kit/container.h"
#include "kit/control.h"
#include "kit/paint_manager.h"

namespace orvx {

void ApplyPreviewLanguage(PaintManager& manager, const QString& language) {
    const bool english = language == QLatin1String("en");
    for (const char* tabName : {"tab_HelpPage", "tab_TellUsPage"}) {
        if (auto* tab = manager.Find<UiTabLayout>(QLatin1String(tabName))) {
            // Page 1 holds the English variant and page 0 the other; every language but "en"
            // selects page 0.
            tab->SelectItem(english ? 1 : 0);
        }
    }
    // The layouts already carry the Chinese texts, so only English needs the table below.
    if (!english) {
        return;
    }
    const struct {
        const char* control;
        const char* text;
    } texts[] = {
        {"btn_dev_cancel", "Cancel"},
        {"btn_dev_ok", "Confirm"},
        {"WinSelectDev_lb", "Select Camera Device:"},
    };
    for (const auto& [control, text] : texts) {
        if (UiControl* found = manager.FindControl(QLatin1String(control))) {
            found->SetText(QLatin1String(text));
        }
    }
}

}  // namespace orvx
