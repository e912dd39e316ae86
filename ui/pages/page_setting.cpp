/*
 * Runs the settings page: it fills the page's edits, language radios and button-record checkbox
 * from the stored settings, lets the user pick the video and picture folders, checks the Wi-Fi
 * fields, and writes the values back when the user confirms. One table pairs each edit's name with
 * a SettingsValues member, and both loading and saving walk it, so they always cover the same
 * fields. Clicks and focus losses reach the page through the handlers registered in the
 * constructor.
 */
#include "ui/pages/page_setting.h"

#include <QColor>
#include <QFileDialog>

#include "base/qt_text.h"
#include "base/text.h"
#include "base/window_messages.h"
#include "kit/basic_controls.h"
#include "kit/edit.h"
#include "kit/list.h"
#include "kit/message_layer.h"
#include "kit/win_dui_base.h"
#include "ui/pages/language_texts.h"
#include "ui/pages/wifi_input_check.h"

namespace orvx {

namespace {

const QString kVideoEdit = QStringLiteral("edt_video");
const QString kPictureEdit = QStringLiteral("edt_picture");
const QString kWifiNameEdit = QStringLiteral("edt_wifiname");
const QString kWifiPasswordEdit = QStringLiteral("edt_wifipasswd");
const QString kFormatCombo = QStringLiteral("combo_format");
const QString kChineseRadio = QStringLiteral("chk_Chinese");
const QString kEnglishRadio = QStringLiteral("chk_English");
const QString kButtonRecordsBox = QStringLiteral("chk_button_record");

// The edits that show a text of the settings, and the text each one shows.
struct SettingsEdit {
    // Refers to one of the name constants above; they are defined earlier in this file, so they
    // are initialised before the table is.
    const QString& name;
    // A member pointer: loading reads settings.*value into the edit, and Confirm writes the edit's
    // text back through it.
    std::u16string SettingsValues::*value;
};
const SettingsEdit kSettingsEdits[] = {
    {kVideoEdit, &SettingsValues::videoFolder},
    {kPictureEdit, &SettingsValues::pictureFolder},
    {kWifiNameEdit, &SettingsValues::wifiName},
    {kWifiPasswordEdit, &SettingsValues::wifiPassword},
};

// Invalid input gets an opaque red border; valid input no border colour at all.
const QColor kInvalidBorder(0xff, 0x00, 0x00, 0xff);
const QColor kNoBorder(0, 0, 0, 0);

// Copies the UTF-16 code units unchanged; size() counts code units, so a character outside the
// basic plane becomes two char16_t.
std::u16string ToWide(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<size_t>(text.size()));
}

// A valid edit gets a fully transparent colour, which hides the border rather than painting it
// black.
void MarkValidity(UiControl* edit, bool valid) {
    edit->SetBorderColor(valid ? kNoBorder : kInvalidBorder);
}

std::optional<QString> BrowseWithFileDialog(QWidget* owner, const QString& title) {
    // Owned by the main window: the window manager keeps the chooser above the window it
    // blocks. No start folder: the chooser opens where the platform puts it.
    const QString folder = QFileDialog::getExistingDirectory(owner, title);
    // The dialog returns an empty string on cancel, and that is turned into nullopt.
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace

PageSetting::PageSetting(WinDuiBase& mainWindow, SettingsStore& settings,
                         FolderBrowser browseFolder)
    : mainWindow_(mainWindow), settings_(settings), browseFolder_(std::move(browseFolder)) {
    // Without an injected browser the real folder dialog is used; the lambda keeps a reference to
    // the main window, which must outlive the page.
    if (!browseFolder_) {
        browseFolder_ = [&mainWindow](const QString& title) {
            return BrowseWithFileDialog(mainWindow.Widget(), title);
        };
    }
    OnNotify(QString::fromLatin1(notify::kClick),
             [this](Notification& notification) { OnClick(notification); });
    OnNotify(QString::fromLatin1(notify::kKillFocus),
             [this](Notification& notification) { OnKillFocus(notification); });
}

PaintManager& PageSetting::Manager() const {
    return mainWindow_.Manager();
}

void PageSetting::LoadSettings() {
    // Works on a copy; nothing is written back here.
    const SettingsValues settings = settings_.Settings();
    for (const SettingsEdit& field : kSettingsEdits) {
        // Controls missing from the layout are skipped.
        if (UiControl* edit = Manager().FindControl(field.name)) {
            edit->SetText(ToQString(settings.*field.value));
        }
    }
    if (auto* password = Manager().Find<UiEdit>(kWifiPasswordEdit)) {
        password->SetPasswordMode(true);
    }
    auto* chinese = Manager().Find<UiOption>(kChineseRadio);
    auto* english = Manager().Find<UiOption>(kEnglishRadio);
    // Language 0 selects Chinese. English is selected only when both radios exist. For example,
    // with language 1 and no Chinese radio, both conditions fail and neither radio is selected.
    if (settings.language != 0 && chinese != nullptr && english != nullptr) {
        english->Selected(true, true);
    } else if (chinese != nullptr) {
        chinese->Selected(true, true);
    }
    // Without the buttonRecordsNow_ callback the checkbox keeps whatever state the layout gave it.
    if (auto* buttonRecords = Manager().Find<UiOption>(kButtonRecordsBox);
        buttonRecords != nullptr && buttonRecordsNow_) {
        buttonRecords->Selected(buttonRecordsNow_(), false);
    }
}

void PageSetting::FillFormats(const FormatMap& formats) {
    auto* combo = Manager().Find<UiCombo>(kFormatCombo);
    if (combo == nullptr) {
        return;
    }
    // Clears and refills on every call, so calling it again does not duplicate entries; labels
    // follow the map's iteration order.
    combo->SetEnabled(true);
    combo->RemoveAll();
    int index = 0;
    for (const auto& [label, format] : formats) {
        auto* item = new UiListLabelElement;
        item->SetText(ToQString(label));
        combo->AddAt(item, index);
        if (format.isCurrent) {
            item->Select(true, true);
            // The index is the item's position, counted by the loop, not a value taken from the
            // map.
            combo->SelectItem(index, false, true);
        }
        ++index;
    }
}

void PageSetting::OnClick(Notification& notification) {
    // A notification without a sender is ignored; buttons are matched by their exact names.
    if (notification.sender == nullptr) {
        return;
    }
    const QString name = notification.sender->Name();
    if (name == QLatin1String("btn_video_save")) {
        BrowseVideoFolder();
    } else if (name == QLatin1String("btn_picture_save")) {
        BrowsePictureFolder();
    } else if (name == QLatin1String("btn_cfg_ok")) {
        Confirm();
    } else if (name == QLatin1String("btn_cfg_back")) {
        Back();
    } else if (name == QLatin1String("btn_setting_wifi")) {
        SendWifiSettings();
    }
}

void PageSetting::OnKillFocus(Notification& notification) {
    if (notification.sender == nullptr) {
        return;
    }
    // A loss of focus checks only the length of the two Wi-Fi edits; the full check runs in
    // SendWifiSettings.
    UiControl* edit = notification.sender;
    const std::u16string text = ToWide(edit->Text());
    if (edit->Name() == kWifiNameEdit) {
        MarkValidity(edit, WifiNameLengthAcceptable(text));
    } else if (edit->Name() == kWifiPasswordEdit) {
        MarkValidity(edit, WifiPasswordLengthAcceptable(text));
    }
}

void PageSetting::BrowseVideoFolder() {
    BrowseInto(kVideoEdit, ToQString(kVideoFolderBrowserTitle));
}

void PageSetting::BrowsePictureFolder() {
    BrowseInto(kPictureEdit, ToQString(kPictureFolderBrowserTitle));
}

void PageSetting::BrowseInto(const QString& editName, const QString& title) {
    const std::optional<QString> folder = browseFolder_(title);
    // Any folder the dialog returns is taken, however long its path: names are never cut.
    if (!folder || folder->isEmpty()) {
        return;
    }
    if (UiControl* edit = Manager().FindControl(editName)) {
        edit->SetText(*folder);
    }
}

void PageSetting::Confirm() {
    // Starts from the stored values so that settings the page does not show keep their values.
    SettingsValues settings = settings_.Settings();
    for (const SettingsEdit& field : kSettingsEdits) {
        if (UiControl* edit = Manager().FindControl(field.name)) {
            settings.*field.value = ToWide(edit->Text());
        }
    }
    auto* chinese = Manager().Find<UiOption>(kChineseRadio);
    // Without a selected Chinese radio the language becomes 1.
    settings.language = (chinese != nullptr && chinese->IsSelected()) ? 0 : 1;
    settings_.SetSettings(settings);
    if (auto* buttonRecords = Manager().Find<UiOption>(kButtonRecordsBox);
        buttonRecords != nullptr && setButtonRecords_) {
        setButtonRecords_(buttonRecords->IsSelected());
    }

    // SendMessage returns only after the main window has handled the page switch, so the switch
    // happens before the settings are saved and before the format change.
    SendMessage(mainWindow_.Handle(), WM_SWITCH_PAGE, 0, 0);
    settings_.SaveSettings();
    if (auto* combo = Manager().Find<UiCombo>(kFormatCombo); combo != nullptr && changeFormat_) {
        // Passes the combo's displayed label; the change is skipped when no changeFormat_ callback
        // is set.
        changeFormat_(ToWide(combo->Text()));
    }
}

void PageSetting::Back() {
    SendMessage(mainWindow_.Handle(), WM_SWITCH_PAGE, 0, 0);
}

void PageSetting::SendWifiSettings() {
    UiControl* nameEdit = Manager().FindControl(kWifiNameEdit);
    UiControl* passwordEdit = Manager().FindControl(kWifiPasswordEdit);
    if (nameEdit == nullptr || passwordEdit == nullptr) {
        return;
    }
    const std::u16string name = ToWide(nameEdit->Text());
    const std::u16string password = ToWide(passwordEdit->Text());
    // Both edits are marked before the early return, so a bad name and a bad password show at the
    // same time.
    const bool nameValid = IsValidWifiName(name);
    MarkValidity(nameEdit, nameValid);
    const bool passwordValid = IsValidWifiPassword(password);
    MarkValidity(passwordEdit, passwordValid);
    if (!nameValid || !passwordValid) {
        return;
    }
    // Only the two Wi-Fi values change, and nothing is saved to disk here. The message is posted,
    // so the main window handles it after this method returns, and it sees the updated settings.
    SettingsValues settings = settings_.Settings();
    settings.wifiPassword = password;
    settings.wifiName = name;
    settings_.SetSettings(settings);
    PostMessage(mainWindow_.Handle(), WM_APPLY_WIFI, 0, 0);
}

}  // namespace orvx
