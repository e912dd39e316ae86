// The picture controls panel's words in both languages, and the Chinese names of the controls,
// groups and menu entries that UVC cameras commonly report (a camera's own name stays as it
// came when it is not in the table). Pure data; any thread.
#pragma once

#include <string>
#include <string_view>

#include "ui/pages/language_texts.h"

namespace orvx {

struct ControlsPanelTexts {
    std::u16string_view caption;   // the window's title
    std::u16string_view defaults;  // btn_controls_defaults
    std::u16string_view close;     // btn_controls_close
    std::u16string_view refused;   // "{name} = {value}: {cause}. ..."
    std::u16string_view noControls;
    std::u16string_view noUsbCamera;    // the panel opened while no USB camera runs
    std::u16string_view cannotOpen;     // "{cause}"
    std::u16string_view notRemembered;  // "{cause}"
    std::u16string_view on;
    std::u16string_view off;
};
ControlsPanelTexts ControlsPanelTextsFor(UiLanguage language);

// A name the camera gave (control, group or menu entry) in language.
std::u16string ControlWord(const std::string& cameraName, UiLanguage language);

// Why the camera did not take a value (errno of the set), in language: "the camera refused it
// (Input/output error)", "摄像头拒绝了这个值（Input/output error）".
std::u16string RefusalWords(int error, UiLanguage language);

// text with "{name}", "{value}" and "{cause}" replaced.
std::u16string FillControlsText(std::u16string_view text, const std::u16string& name,
                                const std::u16string& value, const std::u16string& cause);

}  // namespace orvx
