// PageSetting: the handler of the settings page (page 1, "vw_setting"): the WiFi name and
// password for the camera, the format list, the language radios and the two save folders, left
// with OK (save) or Back.
//
// It takes every "click" and "killfocus" from inside the page; "selectchanged" of the language
// radios goes on to the main window, which applies the language and saves.
//
// Owner thread: the UI thread. The main window and the settings store are not owned and must
// outlive the handler; the handler keeps no state of its own (the page's controls and the
// store hold it all).
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "base/settings_store.h"
#include "base/video_format.h"
#include "kit/notification.h"

namespace orvx {

class PaintManager;
class WinDuiBase;

class PageSetting : public NotifyPump {
public:
    // Asks the user for a folder under `title`; nullopt when cancelled.
    using FolderBrowser = std::function<std::optional<QString>(const QString& title)>;
    // Hands the chosen format label to the camera (CameraManager::ChangeFormat).
    using FormatChanger = std::function<void(const std::u16string& label)>;

    // mainWindow: the window whose paint manager holds the page and which receives
    // WM_SWITCH_PAGE (sent) and WM_APPLY_WIFI (posted). settings: the values the page shows,
    // changes and saves (the viewer's Application). browseFolder: a QFileDialog folder chooser
    // owned by the main window when empty.
    PageSetting(WinDuiBase& mainWindow, SettingsStore& settings, FolderBrowser browseFolder = {});

    // Set by the main window once its camera exists; without one OK changes no format.
    void SetFormatChanger(FormatChanger changeFormat) { changeFormat_ = std::move(changeFormat); }

    // What the camera's snapshot button does lives outside the settings store (a file of its
    // own): recordsNow tells whether it records, setRecords stores the choice at OK. Without
    // them "chk_button_record" is left alone.
    void SetCameraButtonChoice(std::function<bool()> recordsNow,
                               std::function<void(bool)> setRecords) {
        buttonRecordsNow_ = std::move(recordsNow);
        setButtonRecords_ = std::move(setRecords);
    }

    // Fills the edits from the store's settings (the password edit masked) and selects the
    // language radio, whose "selectchanged" makes the main window apply that language.
    void LoadSettings();

    // WM_FORMATS_READY: refills "combo_format" in the map's order and selects the entry whose
    // isCurrent is set (with "itemselect"). Enables the combo.
    void FillFormats(const FormatMap& formats);

    // The click actions, also reachable directly (tests, keyboard shortcuts).
    void BrowseVideoFolder();
    void BrowsePictureFolder();
    void Confirm();  // OK
    void Back();
    void SendWifiSettings();

private:
    void OnClick(Notification& notification);
    void OnKillFocus(Notification& notification);
    void BrowseInto(const QString& editName, const QString& title);
    PaintManager& Manager() const;

    WinDuiBase& mainWindow_;
    SettingsStore& settings_;
    FolderBrowser browseFolder_;
    FormatChanger changeFormat_;
    std::function<bool()> buttonRecordsNow_;
    std::function<void(bool)> setButtonRecords_;
};

}  // namespace orvx
