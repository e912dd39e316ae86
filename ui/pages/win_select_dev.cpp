/*
 * Runs a modal list window from which the user picks one of several devices, along with the free
 * function that decides whether such a window is needed at all. PickUsbDevice answers directly for
 * zero or one device, forwards a new list to a picker that is already open, or constructs a
 * WinSelectDev and runs Show. The constructor registers the click and window-init handlers; on
 * init the list is emptied and filled from PickerLabels, whose vector lines up with the device
 * map's iteration order. OK writes the list selection through the caller's pointer and posts
 * WM_CLOSE carrying the index in wParam; Cancel posts -1.
 */
#include "ui/pages/win_select_dev.h"

#include <map>

#include "base/qt_text.h"
#include "base/window_messages.h"
#include "kit/list.h"
#include "ui/pages/language_texts.h"

namespace orvx {

namespace {

// Skin name of the list control; when the layout lacks it, init, Fill, OK and the refresh message
// all skip the list without failing.
const QString kDeviceList = QStringLiteral("DevList");

}  // namespace

const QString WinSelectDev::kClassName = QStringLiteral("WinSelectDev");
const QString WinSelectDev::kWifiCameraName = QStringLiteral("Wifi_Camera");

WinSelectDev::WinSelectDev(const DeviceMap& devices, int32_t* selectedIndex,
                           const SettingsStore& settings)
    : selectedIndex_(selectedIndex), settings_(settings), devices_(devices) {
    OnNotify(QString::fromLatin1(notify::kClick),
             [this](Notification& notification) { OnClick(notification); });
    OnNotify(QString::fromLatin1(notify::kWindowInit),
             [this](Notification& /*notification*/) { OnWindowInit(); });
}

// Returns -1 without running when the window cannot be created; the caption text is resolved from
// the stored language on every call.
int WinSelectDev::Show(WinDuiBase* owner) {
    if (!Create(owner, kClassName)) {
        return -1;
    }
    SetCaption(
        ToQString(PickerTextsFor(LanguageFromSetting(settings_.Settings().language)).caption));
    CenterWindow();
    return RunModal();
}

void WinSelectDev::OnWindowInit() {
    const PickerTexts texts = PickerTextsFor(LanguageFromSetting(settings_.Settings().language));
    // Pairs each skin control name with its localized text; a control missing from the layout is
    // skipped by the null check below.
    const std::pair<const char*, std::u16string_view> labels[] = {
        {"btn_dev_cancel", texts.cancelButton},
        {"btn_dev_ok", texts.okButton},
        {"WinSelectDev_lb", texts.prompt},
    };
    for (const auto& [name, text] : labels) {
        if (UiControl* control = FindControl(QString::fromLatin1(name))) {
            control->SetText(ToQString(text));
        }
    }
    if (auto* list = Manager().Find<UiList>(kDeviceList)) {
        list->RemoveAll();  // the layout's placeholder rows are never shown
        Fill();
        // Row 0 is preselected, so pressing OK without touching the list confirms the first
        // device.
        list->SelectItem(0, false, true);
    }
}

void WinSelectDev::Fill() {
    auto* list = Manager().Find<UiList>(kDeviceList);
    if (list == nullptr) {
        return;
    }
    // labels holds one entry per map element in the same iteration order, so labels[line] is the
    // text for the current device.
    const std::vector<std::u16string> labels = PickerLabels(devices_);
    size_t line = 0;
    for (const auto& [index, device] : devices_) {
        auto* item = new UiListLabelElement;
        item->SetText(ToQString(labels[line++]));
        // Keys are 0, 1, 2, ...; a gap or a negative key appends instead of failing.
        list->AddAt(item, index >= 0 && index <= list->Count() ? index : list->Count());
    }
}

void WinSelectDev::OnClick(Notification& notification) {
    if (notification.sender == nullptr) {
        return;
    }
    const QString name = notification.sender->Name();
    if (name == QLatin1String("btn_dev_cancel")) {
        // The -1 goes through intptr_t so the unsigned wParam carries the bit pattern that reads
        // back as -1.
        PostMessage(Handle(), WM_CLOSE, static_cast<uintptr_t>(intptr_t{-1}), 0);
        return;
    }
    if (name != QLatin1String("btn_dev_ok")) {
        return;
    }
    auto* list = Manager().Find<UiList>(kDeviceList);
    // -1 when the list is missing or nothing is selected; only a real selection is written back,
    // so OK with no row leaves the caller's index unchanged.
    const int chosen = list != nullptr ? list->GetCurSel() : -1;
    if (chosen != -1 && selectedIndex_ != nullptr) {
        *selectedIndex_ = chosen;
    }
    int result = chosen;
    // A row whose text equals kWifiCameraName keeps its recorded index but closes the window with
    // -1. A PickerLabels suffix such as " (2)" makes the text differ, so such a row does not
    // match.
    if (chosen != -1) {
        UiControl* item = list->ItemAt(chosen);
        if (item != nullptr && item->Text() == kWifiCameraName) {
            result = -1;
        }
    }
    PostMessage(Handle(), WM_CLOSE, static_cast<uintptr_t>(static_cast<intptr_t>(result)), 0);
}

intptr_t WinSelectDev::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Refills the open picker in place. The list is copied unless it is this picker's own, and the
    // selection pointer is replaced, so a later OK writes to the most recent caller's variable.
    if (message == WM_REFRESH_DEVICES) {
        const auto* devices = reinterpret_cast<const DeviceMap*>(lParam);
        if (devices != nullptr && devices != &devices_) {
            devices_ = *devices;
        }
        selectedIndex_ = reinterpret_cast<int32_t*>(wParam);
        if (auto* list = Manager().Find<UiList>(kDeviceList)) {
            list->RemoveAll();
            Fill();
            if (selectedIndex_ != nullptr) {
                list->SelectItem(*selectedIndex_, false, true);
            }
        }
    }
    // Every message, the refresh included, still reaches the base handler.
    return WinDuiBase::HandleMessage(message, wParam, lParam);
}

// Runs two passes: the first counts how often each name and each path occurs, and the second
// builds the labels. Example: two devices named Cam with paths p1 and p2 give "Cam (p1)" and "Cam
// (p2)"; with equal or empty paths they give "Cam (1)" and "Cam (2)".
std::vector<std::u16string> PickerLabels(const DeviceMap& devices) {
    std::map<std::u16string, int> namesakes;
    std::map<std::u16string, int> paths;
    for (const auto& [index, device] : devices) {
        ++namesakes[device.friendlyName];
        ++paths[device.devicePath];
    }
    std::map<std::u16string, int> seen;
    std::vector<std::u16string> labels;
    for (const auto& [index, device] : devices) {
        std::u16string label = device.friendlyName;
        // Position among the namesakes, counting from 1 in map order.
        const int number = ++seen[device.friendlyName];
        if (namesakes[device.friendlyName] > 1) {
            const bool pathTells = !device.devicePath.empty() && paths[device.devicePath] == 1;
            // to_string yields ASCII digits, so widening each char one-to-one gives the same
            // digits in UTF-16.
            const std::string digits = std::to_string(number);
            label +=
                u" (" +
                (pathTells ? device.devicePath : std::u16string(digits.begin(), digits.end())) +
                u")";
        }
        labels.push_back(std::move(label));
    }
    return labels;
}

int PickUsbDevice(WinDuiBase& owner, const DeviceMap& devices, int32_t& selectedIndex,
                  const SettingsStore& settings) {
    if (devices.empty()) {
        return -1;
    }
    if (devices.size() == 1) {
        selectedIndex = 0;
        return 0;
    }
    // Finds a picker that is already open by matching kClassName as both class and title.
    const WindowHandle open = FindWindow(WinSelectDev::kClassName, WinSelectDev::kClassName);
    if (open != kNoWindow) {
        // Only pointers are posted, and the open picker dereferences them when it handles the
        // message. Both objects must therefore still exist then, and this call returns -1 at once
        // without waiting for a choice.
        PostMessage(open, WM_REFRESH_DEVICES, reinterpret_cast<uintptr_t>(&selectedIndex),
                    reinterpret_cast<intptr_t>(&devices));
        return -1;
    }
    // Constructed on the stack, the picker lives only for this one modal run.
    WinSelectDev picker(devices, &selectedIndex, settings);
    return picker.Show(&owner);
}

}  // namespace orvx
