// WinMainDlg: which camera is active; connecting, watching, choosing and losing cameras.
//
// The source kind changes only here, on the user-interface thread. The connection watcher
// reads a mirror of it and asks the window to apply a WiFi connection or loss; the window
// applies it only from the kind the watcher expects, so a USB camera connected while a probe
// ran is never overwritten.
#include <QMetaObject>

#include "app/core/application.h"
#include "app/usb_preview_bridge.h"
#include "app/win_main_dlg.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/list.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/win_select_dev.h"

namespace orvx {

namespace {

const QColor kPlaceholderBlack = QColor::fromRgba(0xFF000000);

}  // namespace

void WinMainDlg::SetKind(SourceKind kind) {
    camera.sourceKind = static_cast<int32_t>(kind);
    kindMirror_.store(static_cast<int32_t>(kind));
}

void WinMainDlg::AdoptStartupProbe(bool wifiCameraAnswered) {
    if (wifiCameraAnswered && Kind() == SourceKind::None) {
        SetKind(SourceKind::Wifi);
    }
}

void WinMainDlg::ConnectCameraEngines() {
    const WindowHandle handle = Handle();
    // The engine may call this on GStreamer's threads: only post.
    camera.usb.SetEventTarget([handle](UsbEvent event) {
        switch (event) {
            case UsbEvent::GraphEvent:
                PostMessage(handle, WM_GRAPH_EVENT);
                break;
            case UsbEvent::DeviceLost:
                PostMessage(handle, WM_USB_LOST);
                break;
            case UsbEvent::DeviceArrival:
                PostMessage(handle, kUsbDeviceArrival);
                break;
        }
    });
    UsbPreviewTargets targets;
    targets.showFrame = [this](QImage frame) { display_.ShowUsbFrame(std::move(frame)); };
    targets.place = [this](const QRect& rectangle) { display_.SetUsbRectangle(rectangle); };
    targets.setVisible = [this](bool visible) {
        if (!visible) {
            display_.Clear();
        }
    };
    camera.usb.SetVideoSurface(MakeUsbPreviewSurface(&uiReceiver_, std::move(targets)));

    // The stream worker hands each picture to this thread and waits until it is drawn. The
    // ticket lets Stop (on this thread) cancel a hand-over that this thread has not taken up,
    // so Stop never waits for a worker blocked on this thread, and a picture of a stopped
    // stream is never drawn.
    CHttpMjpegData* wifi = &camera.wifi;
    QObject* receiver = &uiReceiver_;
    wifi->SetFrameSink([wifi, receiver, handle](const uint8_t* data, size_t length) {
        std::shared_ptr<HandOffTicket> ticket = wifi->BeginHandOff();
        QMetaObject::invokeMethod(
            receiver,
            [ticket, data, length, handle] {
                if (!ticket->Claim()) {
                    return;
                }
                try {
                    SendMessage(handle, WM_WIFI_FRAME, reinterpret_cast<uintptr_t>(data),
                                static_cast<intptr_t>(length));
                } catch (...) {
                }
                ticket->Complete();
            },
            Qt::QueuedConnection);
        wifi->AwaitHandOff(ticket);
    });
}

void WinMainDlg::InitialConnection() {
    if (Kind() == SourceKind::None || Kind() == SourceKind::Usb) {
        ConnectUsb(true);
    }
}

void WinMainDlg::ConnectUsb(bool initial) {
    switch (Kind()) {
        case SourceKind::None:
            camera.usb.EnumerateDevices();
            if (camera.usb.deviceCount == 0) {
                return;
            }
            SetKind(SourceKind::Usb);
            break;
        case SourceKind::Usb:
            camera.usb.EnumerateDevices();
            if (camera.usb.deviceCount == 0) {
                SetKind(SourceKind::None);
                return;
            }
            break;
        case SourceKind::Wifi:
            return;  // a USB camera waits until the WiFi camera is lost
    }
    if (ChooseUsbDevice() < 0) {
        return;
    }
    QSize area;
    if (mediaView_ != nullptr) {
        mediaView_->SetVisible(true);
        if (mediaView_->Surface() != nullptr) {
            area = mediaView_->Surface()->size();
        }
    }
    if (UiControl* placeholder = Manager().FindControl(QStringLiteral("btn_playbk"))) {
        placeholder->SetVisible(false);
    }
    if (!initial) {
        camera.usb.formats.clear();
    }
    if (camera.usb.Start(camera.selectedDevice, area.width(), area.height()) != kUsbOk) {
        // A camera that cannot start is not active: the placeholder comes back and the
        // watcher goes on looking for a WiFi camera.
        SetKind(SourceKind::None);
        ShowPlaceholder();
        return;
    }
    HandleMessage(WM_FORMATS_READY, reinterpret_cast<uintptr_t>(&camera.usb.formats), 0);
    if (!initial) {
        if (mainTab_ != nullptr) {
            mainTab_->SelectItem(0);
        }
        if (auto* home = Manager().Find<UiOption>(QStringLiteral("opt_home"))) {
            home->Selected(true);
        }
        for (const char* name : {"opt_video", "opt_picture"}) {
            if (UiControl* control = Manager().FindControl(QLatin1String(name))) {
                control->Invalidate();
            }
        }
    }
}

int WinMainDlg::ChooseUsbDevice() {
    const size_t count = camera.usb.devices.size();
    if (count == 1) {
        camera.selectedDevice = 0;
        return 0;
    }
    if (count == 0) {
        SetKind(SourceKind::None);
        return -1;
    }
    // An open picker is refilled in place and keeps the choice; the kind stays as it is.
    const bool pickerOpen =
        FindWindow(WinSelectDev::kClassName, WinSelectDev::kClassName) != kNoWindow;
    int result = PickUsbDevice(*this, camera.usb.devices, camera.selectedDevice);
    if (ending_) {
        result = -1;  // the program ended during the choice: the quit's exit code is no index
    }
    if (result < 0 && !pickerOpen) {
        SetKind(SourceKind::None);
    }
    return result;
}

void WinMainDlg::OpenPickerDirectly() {
    const DeviceMap devices = camera.usb.devices;
    WinSelectDev picker(devices, &camera.selectedDevice);
    picker.Show(this);
}

void WinMainDlg::OnCameraConnected() {
    if (mainTab_ != nullptr) {
        mainTab_->SelectItem(0);
    }
    if (auto* home = Manager().Find<UiOption>(QStringLiteral("opt_home"))) {
        home->Selected(true);
    }
    if (mediaView_ != nullptr) {
        mediaView_->SetVisible(true);
    }
    if (UiControl* placeholder = Manager().FindControl(QStringLiteral("btn_playbk"))) {
        placeholder->SetVisible(false);
    }
    camera.StartPreview(0, 0, 0);
}

void WinMainDlg::ShowPlaceholder() {
    if (UiControl* placeholder = Manager().FindControl(QStringLiteral("btn_playbk"))) {
        placeholder->SetVisible(true);
        placeholder->SetBkColor(kPlaceholderBlack);
        if (mediaView_ != nullptr) {
            mediaView_->SetVisible(false);
            mediaView_->SetBkColor(kPlaceholderBlack);
        }
    }
    display_.Clear();
}

void WinMainDlg::EmptyFormatList() {
    if (auto* combo = Manager().Find<UiCombo>(QStringLiteral("combo_format"))) {
        combo->RemoveAll();
    }
}

void WinMainDlg::OnWifiLost() {
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        label->SetText(QString());
    }
    ShowPlaceholder();
    EmptyFormatList();
    camera.wifi.Stop();
    // A running WiFi recording is not ended: the timer goes on, and frames are appended to
    // the same file once the camera's stream comes back.
    ConnectUsb(false);
}

void WinMainDlg::OnUsbLost() {
    if (Kind() != SourceKind::Usb) {
        return;  // a report from a graph that is no longer the active source
    }
    camera.usb.EndUsbRecording();
    StopRecordTimer();
    recordElapsedMs.store(0);
    if (UiControl* combo = Manager().FindControl(QStringLiteral("combo_format"))) {
        combo->SetEnabled(false);
    }
    if (mainTab_ != nullptr) {
        mainTab_->SelectItem(0);
    }
    if (auto* home = Manager().Find<UiOption>(QStringLiteral("opt_home"))) {
        home->Selected(true);
    }
    if (auto* recordBox = Manager().Find<UiOption>(QStringLiteral("opt_video"))) {
        recordBox->Selected(false, true);
    }
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        label->SetText(QString());
    }
    ShowPlaceholder();
    camera.usb.TearDownGraph();
    camera.usb.NewGraph();
    EmptyFormatList();
    SetKind(SourceKind::None);
    ConnectUsb(false);
}

void WinMainDlg::OnUsbArrival() {
    ConnectUsb(false);
}

// --- the connection watcher ----------------------------------------------------------------

void WinMainDlg::StartWatcher() {
    if (watcher_) {
        return;
    }
    ConnectionWatcher::Hooks hooks;
    hooks.probeCamera = [this] { return camera.wifi.ProbeCamera(); };
    hooks.loadCameraInfo = [this] { camera.wifi.LoadCameraInfo(); };
    hooks.sourceKind = [this] { return static_cast<ConnectionWatcher::Kind>(kindMirror_.load()); };
    hooks.reportConnected = [this] {
        bool applied = false;
        return watcherCall_->Run([this, &applied] { applied = WatcherReportConnected(); }) &&
               applied;
    };
    hooks.reportLost = [this] { watcherCall_->Run([this] { WatcherReportLost(); }); };
    watcher_ = std::make_unique<ConnectionWatcher>(std::move(hooks), options_.watcherPeriod);
}

void WinMainDlg::StopWatcher() {
    watcherCall_->Cancel();
    watcher_.reset();
}

bool WinMainDlg::WatcherReportConnected() {
    if (Kind() == SourceKind::Usb || ending_) {
        return false;
    }
    SetKind(SourceKind::Wifi);
    HandleMessage(WM_FORMATS_READY, reinterpret_cast<uintptr_t>(&camera.wifi.m_resolutions), 0);
    if (mediaView_ != nullptr) {
        HandleMessage(WM_CAMERA_CONNECTED, 0, 0);
    }
    return true;
}

void WinMainDlg::WatcherReportLost() {
    if (Kind() != SourceKind::Wifi || ending_) {
        return;
    }
    SetKind(SourceKind::None);
    HandleMessage(WM_WIFI_LOST, 0, 0);
}

}  // namespace orvx
