// WinSelectDev: the modal camera picker. It lists the USB video devices by friendly name in
// index order and returns the index of the chosen one, or -1.
//
//   DeviceMap devices = ...;             // owned by the caller, outlives the picker
//   int32_t selected = 0;
//   int result = PickUsbDevice(mainWindow, devices, selected, Application::Instance());
//
// While a picker is open, WM_REFRESH_DEVICES (wParam: int32_t* selection index, lParam:
// const DeviceMap*) posted to it refills it in place. Escape closes it with 1 (the window
// base's key handling), which callers treat like a choice of index 1 without the index having
// been set.
//
// Owner thread: the UI thread. A picker lives for one modal run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/settings_store.h"
#include "base/video_format.h"
#include "kit/win_dui_base.h"

namespace orvx {

class WinSelectDev : public WinDuiBase {
public:
    // The window class name of every picker and the title FindWindow finds it by
    // ("WinSelectDev"); the window manager shows the picker's caption in the user's language.
    static const QString kClassName;
    // The device name under which a WiFi camera may appear in the list; confirming it records
    // its index but never opens it as a USB camera.
    static const QString kWifiCameraName;

    // devices is copied; selectedIndex (not owned, may be null) receives a confirmed choice;
    // settings (not owned) gives the language of the texts.
    WinSelectDev(const DeviceMap& devices, int32_t* selectedIndex, const SettingsStore& settings);

    QString GetSkinFile() const override { return QStringLiteral("WinSelectDev.xml"); }
    QString GetWindowClassName() const override { return kClassName; }

    // Creates the window owned by `owner`, centres it on its owner and runs it modally. Returns
    // the chosen index (>= 0), -1 for none, 1 after Escape, or the exit code when the
    // application quits meanwhile.
    int Show(WinDuiBase* owner);

    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    void OnWindowInit();
    void OnClick(Notification& notification);
    void Fill();

    int32_t* selectedIndex_;         // the caller's; not owned
    const SettingsStore& settings_;  // not owned
    DeviceMap devices_;
};

// The picker's line for each device, in index order: the friendly name, and where two devices
// share a name, the device path after it (" (/dev/video2)"), or their number among the
// namesakes (" (2)") when the path does not tell them apart either.
std::vector<std::u16string> PickerLabels(const DeviceMap& devices);

// The caller's side of the picker: no device gives -1; one device sets selectedIndex to 0 and
// gives 0; with two or more, an open picker of this process is sent WM_REFRESH_DEVICES with
// the caller's index and list and -1 is returned, otherwise a new picker runs modally and its
// result is returned. devices and selectedIndex must outlive any open picker.
int PickUsbDevice(WinDuiBase& owner, const DeviceMap& devices, int32_t& selectedIndex,
                  const SettingsStore& settings);

}  // namespace orvx
