// The main window's rewrites of its pages: applying a language, showing a page on
// WM_SWITCH_PAGE, and the page insets of the maximised and restored relayouts. The main window
// (WinMainDlg) calls these with its own paint manager; the pages are loaded into it.
//
// Controls are found by name; a missing one is skipped. UI thread only.
#pragma once

#include <cstdint>

#include "base/settings_store.h"
#include "ui/pages/language_texts.h"
#include "ui/pages/relayout.h"

namespace orvx {

class PageSetting;
class PaintManager;

// Sets the language of settings to 0 or 1, then rewrites the controls as ApplyLanguageTexts
// does and makes Qt's own dialogs speak the language. Does not save the settings: the caller
// does (the main window after a radio change).
void ApplyLanguage(PaintManager& manager, UiLanguage language, SettingsStore& settings,
                   bool videoDevicesUnreadable);

// Rewrites the named controls by the language table, selects the variant (0 Chinese,
// 1 English) of "tab_HelpPage" and "tab_TellUsPage" and puts the maker's contact details
// (maker_contact.h) on the contact page. videoDevicesUnreadable: video devices exist but none
// may be opened, so the home page's placeholder says how to get access.
void ApplyLanguageTexts(PaintManager& manager, UiLanguage language, bool videoDevicesUnreadable);

// WM_SWITCH_PAGE: selects page `page` of "tab_main"; for 1 to 4 sets the background image of
// "layout_bk" to "Page_set_bk.png"; selects the header tab of the page ("opt_cfg", "opt_help",
// "opt_tellus", "opt_gallery", any other value "opt_home") with its "selectchanged".
void ShowPage(PaintManager& manager, int32_t page);

// The messages the pages send to the window that holds them: WM_SWITCH_PAGE (ShowPage with
// wParam) and WM_FORMATS_READY (settingPage.FillFormats with the FormatMap at wParam; nothing
// for 0). Returns false, doing nothing, for any other message.
bool HandlePageMessage(PaintManager& manager, PageSetting& settingPage, uint32_t message,
                       uintptr_t wParam);

// The work area and height of the primary screen (Wf, Hf, Hs). Zeros without a screen.
ScreenMetrics PrimaryScreenMetrics();

// The maximised relayout's page part: the insets of "Vertical_CN", of both help variants (when
// both exist) and of both contact variants (when both exist and there is room). Returns the
// whole geometry so the main window can place the video area and the USB video window.
MaximisedLayout ApplyMaximisedPageInsets(PaintManager& manager, const ScreenMetrics& screen);

// The restored relayout's page part: "124,33,0,0" for the form, "0,0,0,0" for the variants.
void ApplyRestoredPageInsets(PaintManager& manager);

}  // namespace orvx
