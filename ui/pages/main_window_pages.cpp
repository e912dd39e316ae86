/*
 * Carries out the main window's page rewrites by finding controls by name in its paint manager and
 * setting attributes on them, skipping every name that is not found. Applying a language walks the
 * language table, then selects the help and contact variants, puts the maker's contact details and
 * the control tips, and can replace the home placeholder's text. ApplyLanguage also stores the
 * language in the settings before this and switches Qt's dialogs after it. The relayout functions
 * write computed or fixed insets into the settings form and into both variants of the help and
 * contact pages.
 */
#include "ui/pages/main_window_pages.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "base/qt_text.h"
#include "base/window_messages.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/paint_manager.h"
#include "ui/pages/control_tips.h"
#include "ui/pages/help_pages.h"
#include "ui/pages/page_setting.h"
#include "ui/pages/system_dialogs.h"

namespace orvx {

namespace {

void SelectVariant(PaintManager& manager, const QString& tabName, UiLanguage language) {
    if (auto* tab = manager.Find<UiTabLayout>(tabName)) {
        tab->SelectItem(LanguageVariantIndex(language));
    }
}

// FormatInset turns the inset into the string that the layout's "inset" attribute takes. A missing
// control is skipped.
void SetInset(PaintManager& manager, const QString& name, const PageInset& inset) {
    if (auto* control = manager.FindControl(name)) {
        control->SetAttribute(QStringLiteral("inset"), ToQString(FormatInset(inset)));
    }
}

// Both variants or none: the relayout moves the two language variants together.
bool BothExist(PaintManager& manager, const QString& first, const QString& second) {
    return manager.FindControl(first) != nullptr && manager.FindControl(second) != nullptr;
}

const QString kHelpChinese = QStringLiteral("Play_client_help_CN");
const QString kHelpEnglish = QStringLiteral("Play_client_help_EN");
const QString kContactChinese = QStringLiteral("Play_client_tellus_CN");
const QString kContactEnglish = QStringLiteral("Play_client_tellus_EN");
const QString kSettingsForm = QStringLiteral("Vertical_CN");

}  // namespace

void ApplyLanguageTexts(PaintManager& manager, UiLanguage language, bool videoDevicesUnreadable) {
    for (const LanguageRule& rule : LanguageRules()) {
        const std::u16string_view value = RuleValue(rule, language);
        // An empty cell means the rule does not touch this property in this language, so the
        // control keeps whatever the previous language or the layout set.
        if (value.empty()) {
            continue;
        }
        if (UiControl* control = manager.FindControl(ToQString(rule.control))) {
            control->SetAttribute(ToQString(AttributeName(rule.property)), ToQString(value));
        }
    }
    SelectVariant(manager, QStringLiteral("tab_HelpPage"), language);
    SelectVariant(manager, QStringLiteral("tab_TellUsPage"), language);
    // The contact details do not depend on the chosen language, because each variant is filled in
    // its own language, so they are put again on every switch.
    PutMakerContact(manager);
    ApplyControlTips(manager, language);
    // The placeholder is set after the table's rules, so it replaces the btn_playbk text the table
    // has just written. USER from the environment names the user in the access hint, and an unset
    // USER passes an empty name.
    if (videoDevicesUnreadable) {
        if (UiControl* placeholder = manager.FindControl(QStringLiteral("btn_playbk"))) {
            const char* user = std::getenv("USER");
            placeholder->SetText(ToQString(NoDeviceAccessText(
                language, user != nullptr ? QString::fromLocal8Bit(user).toStdU16String()
                                          : std::u16string())));
        }
    }
}

void ApplyLanguage(PaintManager& manager, UiLanguage language, SettingsStore& settings,
                   bool videoDevicesUnreadable) {
    // The whole settings record is read, only its language field is changed to 0 or 1, and the
    // record is written back, so every other value is kept.
    SettingsValues values = settings.Settings();
    values.language = LanguageSetting(language);
    settings.SetSettings(values);
    ApplyLanguageTexts(manager, language, videoDevicesUnreadable);
    UseSystemDialogLanguage(language);
}

void ShowPage(PaintManager& manager, int32_t page) {
    if (auto* tab = manager.Find<UiTabLayout>(QStringLiteral("tab_main"))) {
        tab->SelectItem(page);
    }
    // Page 0, negative pages and pages above 4 leave the header on opt_home and do not touch
    // layout_bk's background. For example, page 3 selects item 3 of tab_main, sets the page
    // background and selects opt_tellus.
    const char* header = "opt_home";
    switch (page) {
        case 1:
            header = "opt_cfg";
            break;
        case 2:
            header = "opt_help";
            break;
        case 3:
            header = "opt_tellus";
            break;
        case 4:
            header = "opt_gallery";
            break;
        default:
            break;
    }
    if (page >= 1 && page <= 4) {
        if (UiControl* background = manager.FindControl(QStringLiteral("layout_bk"))) {
            background->SetBkImage(QStringLiteral("Page_set_bk.png"));
        }
    }
    if (auto* option = manager.Find<UiOption>(QString::fromLatin1(header))) {
        option->Selected(true, true);
    }
}

bool HandlePageMessage(PaintManager& manager, PageSetting& settingPage, uint32_t message,
                       uintptr_t wParam) {
    switch (message) {
        case WM_SWITCH_PAGE:
            ShowPage(manager, static_cast<int32_t>(wParam));
            return true;
        case WM_FORMATS_READY:
            // wParam carries a pointer to the FormatMap, which is read during this call and not
            // freed here. The sender must keep the map alive until the handler returns.
            if (wParam != 0) {
                settingPage.FillFormats(*reinterpret_cast<const FormatMap*>(wParam));
            }
            return true;
        default:
            return false;
    }
}

// Wf and Hf come from the available geometry, which leaves out areas such as taskbars, while Hs is
// the full screen height.
ScreenMetrics PrimaryScreenMetrics() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    const QRect available = screen->availableGeometry();
    return {available.width(), available.height(), screen->geometry().height()};
}

MaximisedLayout ApplyMaximisedPageInsets(PaintManager& manager, const ScreenMetrics& screen) {
    // Whether the settings form exists is passed into the computation. SetInset then does nothing
    // if the form is missing.
    const bool formExists = manager.FindControl(kSettingsForm) != nullptr;
    const MaximisedLayout layout = ComputeMaximisedLayout(screen, formExists);
    SetInset(manager, kSettingsForm, layout.settingsForm);
    if (BothExist(manager, kHelpChinese, kHelpEnglish)) {
        SetInset(manager, kHelpChinese, layout.helpPages);
        SetInset(manager, kHelpEnglish, layout.helpPages);
    }
    // contactPages is empty when the computed layout has no room for them, and then the contact
    // variants keep their current insets.
    if (layout.contactPages && BothExist(manager, kContactChinese, kContactEnglish)) {
        SetInset(manager, kContactChinese, *layout.contactPages);
        SetInset(manager, kContactEnglish, *layout.contactPages);
    }
    return layout;
}

// Unlike the maximised case, the contact variants are reset whenever both exist, so insets left
// over from a maximised layout are cleared.
void ApplyRestoredPageInsets(PaintManager& manager) {
    SetInset(manager, kSettingsForm, kRestoredSettingsForm);
    if (BothExist(manager, kHelpChinese, kHelpEnglish)) {
        SetInset(manager, kHelpChinese, kRestoredHelpPages);
        SetInset(manager, kHelpEnglish, kRestoredHelpPages);
    }
    if (BothExist(manager, kContactChinese, kContactEnglish)) {
        SetInset(manager, kContactChinese, kRestoredContactPages);
        SetInset(manager, kContactEnglish, kRestoredContactPages);
    }
}

}  // namespace orvx
