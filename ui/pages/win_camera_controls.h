// WinCameraControls: the picture controls panel ("WinCameraControls.xml"), a window beside the
// main window that lists the running USB camera's controls by group, as the camera reports
// them: numbers as a slider with their value, switches as a check box, menus as a list.
// Read-only and inactive controls are shown disabled; a control ruled by an automatic partner
// (auto exposure, automatic white balance, autofocus) becomes usable the moment its partner's
// control event says so. Each change goes to the camera at once, on a descriptor of the
// panel's own (the stream goes on), and is remembered for that camera (usb_controls_file.h).
// A value the camera refuses shows its cause and the control shows the camera's value again.
// "Defaults" sets every control to the camera's default and forgets the remembered values.
// The panel closes itself when the camera goes away.
//
//   WinCameraControls panel(settings, remembered);
//   panel.Open(&mainWindow, "/dev/video2", "HD USB Camera");
//
// Rows are found by object name: "ctl_<short name>" (QSlider, QCheckBox, QComboBox or
// QPushButton), "val_<short name>" (the slider's value), "grp_<group>" headers.
// Owner thread: the UI thread.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/settings_store.h"
#include "capture/usb/usb_controls.h"
#include "capture/usb/usb_controls_file.h"
#include "kit/win_dui_base.h"

class QLabel;
class QTimer;
class QWidget;
class QSocketNotifier;

namespace orvx {

class WinCameraControls : public WinDuiBase {
public:
    static const QString kClassName;  // "WinCameraControls", also what FindWindow finds

    // settings gives the language; remembered keeps the values (both not owned, both outlive
    // the panel).
    WinCameraControls(const SettingsStore& settings, RememberedControls& remembered);
    ~WinCameraControls() override;

    QString GetSkinFile() const override { return QStringLiteral("WinCameraControls.xml"); }
    QString GetWindowClassName() const override { return kClassName; }
    UiControl* CreateControl(const QString& tag) override;
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Shows the panel for the camera at devicePath beside owner (it stays usable), or brings
    // it forward when it shows that camera already. A camera whose controls cannot be read
    // gets a panel that says why; so does an empty devicePath (no USB camera runs). False only
    // when the window cannot be built.
    bool Open(WinDuiBase* owner, const std::string& devicePath, const std::string& cameraName);
    // Remembers what is pending and closes the window. Harmless when it is closed.
    void Close();
    bool IsOpen() const { return IsCreated(); }
    const std::string& devicePath() const { return devicePath_; }

    // Reads the control events waiting (and notices a camera that went away). The panel calls
    // it after each change and from a timer; tests call it directly.
    void Poll();
    // Sets every control to the camera's default and forgets the remembered values.
    void Defaults();
    // The words of the status line (the last refusal), for tests.
    QString StatusText() const;

private:
    struct Row {
        UsbControl control;
        QWidget* editor = nullptr;     // QSlider, QCheckBox, QComboBox or QPushButton
        QLabel* valueLabel = nullptr;  // sliders only
        QWidget* line = nullptr;       // the whole row
    };

    void OnClick(Notification& notification);
    void Fill();
    QWidget* MakeRow(const UsbControl& control, QWidget* parent);
    void SetValue(uint32_t id, int64_t value);
    void ShowValue(Row& row, int64_t value);
    void ShowFlags(Row& row, uint32_t flags);
    void ShowStatus(const std::u16string& text);
    void Remember();
    std::u16string ValueWords(const UsbControl& control, int64_t value) const;

    const SettingsStore& settings_;
    RememberedControls& remembered_;
    std::string devicePath_;
    std::string cameraName_;
    UsbCameraIdentity identity_;
    std::unique_ptr<UsbControls> controls_;
    std::map<uint32_t, Row> rows_;
    std::map<std::string, int64_t> toRemember_;  // short name -> value, not yet written
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<QTimer> rememberTimer_;        // a drag writes the file once, after it settles
    std::unique_ptr<QSocketNotifier> eventWatch_;  // control events of a real camera (POLLPRI)
    bool showing_ = false;  // true while the panel itself moves a control: no set goes out
};

}  // namespace orvx
