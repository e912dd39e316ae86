// Tooltips and accessible names of the main window's controls in both languages, with the
// keyboard shortcut where one exists ("Record or stop (Ctrl+R)"). Applied with the language
// texts, so switching the language switches them too. UI thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/pages/language_texts.h"

namespace orvx {

class PaintManager;

struct ControlTip {
    std::u16string_view control;
    std::u16string_view chinese;
    std::u16string_view english;
    std::u16string_view shortcut;  // as the user types it ("Ctrl+R"); empty when none
    bool tooltip;                  // false: accessible name only (edits, the format list)
};

std::span<const ControlTip> ControlTips();

// "Take a picture (Space)" / "拍照 (Space)"; the name alone without a shortcut.
std::u16string TipText(const ControlTip& tip, UiLanguage language);

// Sets the tooltip and accessible name of every listed control that exists.
void ApplyControlTips(PaintManager& manager, UiLanguage language);

// The placeholder's text when video devices exist but none may be opened: how to get access.
std::u16string NoDeviceAccessText(UiLanguage language, std::u16string_view userName);

}  // namespace orvx
