// WinMainDlg: which camera is active; connecting, watching, choosing and losing cameras.
//
// The source kind changes only here, on the user-interface thread. The connection watcher
// reads a mirror of it and asks the window to apply a WiFi connection or loss; the window
// applies it only from the kind the watcher expects, so a USB camera connected while a probe
// ran is never overwritten.

#include <chrono>
#include <cstdio>
#include <utility>

#include "app/core/application.h"
#include "app/usb_preview_bridge.h"
#include "app/win_main_dlg.h"
#include "base/text.h"
#include "base/window_messages.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/list.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/win_select_dev.h"

namespace orvx {

namespace {

const QColor kPlaceholderBlack = QColor::fromRgba(0xFF000000);
// How often a camera that another program holds is tried again.
constexpr auto kBusyCameraRetryPeriod = std::chrono::seconds(3);

}  // namespace

void WinMainDlg::SetKind(SourceKind kind) {
    camera.sourceKind = kind;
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
    camera.usb.SetStreamStartedHook(
        [this](const std::string& devicePath) { OnUsbStreamStarted(devicePath); });

    // The stream worker decodes each picture for the video area's size on its own thread, then
    // hands it to this thread and waits until it is drawn. The ticket lets Stop (on this
    // thread) cancel a hand-over that this thread has not taken up, so Stop never waits for a
    // worker blocked on this thread, and a picture of a stopped stream is never drawn. A
    // picture the decoder rejects is not handed over: the previous one stays on screen.
    CHttpMjpegData* wifi = &camera.wifi;
    OwnerThreadQueue* receiver = &uiReceiver_;
    VideoDisplay* display = &display_;
    const std::atomic<int32_t>* zoom = &zoomLevel;
    wifi->SetFrameSink([wifi, receiver, display, zoom](const uint8_t* data, size_t length) {
        QImage picture = display->PrepareJpeg(data, length, zoom->load());
        if (picture.isNull()) {
            return;
        }
        std::shared_ptr<HandOffTicket> ticket = wifi->BeginHandOff();
        receiver->Post([ticket, display, picture = std::move(picture)]() mutable {
            if (!ticket->Claim()) {
                return;
            }
            try {
                display->ShowPrepared(std::move(picture));
            } catch (...) {
            }
            ticket->Complete();
        });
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
                ShowChooseCamera(false);
                return;
            }
            // Claimed before the picker runs, so the watcher does not report a WiFi camera
            // into the middle of the choice.
            SetKind(SourceKind::Usb);
            break;
        case SourceKind::Usb:
            camera.usb.EnumerateDevices();
            if (camera.usb.deviceCount == 0) {
                return;  // the running camera went away: its loss report ends it
            }
            break;
        case SourceKind::Wifi:
            return;  // a USB camera waits until the WiFi camera is lost
    }
    const bool running = camera.usb.running() && !usbRunningPath_.empty();
    const int32_t runningIndex = running ? IndexOfDevice(usbRunningPath_) : -1;
    const int chosen = ChooseUsbDevice(runningIndex);
    if (chosen == kPickerRefilled) {
        return;  // an open picker shows the new list; its own run decides
    }
    if (chosen < 0 || chosen >= static_cast<int>(camera.usb.devices.size())) {
        if (runningIndex >= 0) {
            // Cancelled while a camera runs: it stays as it was, picture and recording.
            camera.selectedDevice = runningIndex;
            return;
        }
        if (!running) {
            SetKind(SourceKind::None);
            ShowPlaceholder();
            ShowChooseCamera(!ending_ && camera.usb.deviceCount > 0);
        }
        return;
    }
    if (chosen == runningIndex) {
        return;  // the camera that runs was chosen again: nothing changes
    }
    if (recordingShown_) {
        EndRecording(RecordingEnd::CameraChanged);  // no recording goes on across cameras
    }
    StartUsbDevice(initial);
}

int32_t WinMainDlg::IndexOfDevice(const std::u16string& devicePath) const {
    for (const auto& [index, device] : camera.usb.devices) {
        if (device.devicePath == devicePath) {
            return index;
        }
    }
    return -1;
}

void WinMainDlg::StartUsbDevice(bool initial) {
    QSize area;
    if (mediaView_ != nullptr) {
        mediaView_->SetVisible(true);
        if (mediaView_->Surface() != nullptr) {
            area = mediaView_->Surface()->size();
        }
    }
    ShowChooseCamera(false);
    if (UiControl* placeholder = Manager().FindControl(QStringLiteral("btn_playbk"))) {
        placeholder->SetVisible(false);
    }
    if (!initial) {
        camera.usb.formats.clear();
    }
    usbRunningPath_.clear();
    busyCameraPath_.clear();
    cameraButton_.Stop();
    if (camera.usb.Start(camera.selectedDevice, area.width(), area.height()) != kUsbOk) {
        // A camera that cannot start is not active: the placeholder comes back and the
        // watcher goes on looking for a WiFi camera.
        SetKind(SourceKind::None);
        ShowPlaceholder();
        if (ShowCameraRefusal()) {
            const auto device = camera.usb.devices.find(camera.selectedDevice);
            if (device != camera.usb.devices.end()) {
                RememberBusyCamera(device->second.devicePath);
            }
        }
        return;
    }
    const auto device = camera.usb.devices.find(camera.selectedDevice);
    if (device != camera.usb.devices.end()) {
        usbRunningPath_ = device->second.devicePath;
    }
    ResetStreamWatch();  // the camera's silence counts from its start
    WatchCameraButton();
    ApplyRememberedOrientation();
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

int WinMainDlg::ChooseUsbDevice(int32_t runningIndex) {
    const size_t count = camera.usb.devices.size();
    if (count == 0) {
        return kPickerCancelled;
    }
    if (count == 1) {
        camera.selectedDevice = 0;
        return 0;
    }
    // An open picker is refilled in place and keeps the choice.
    if (FindWindow(WinSelectDev::kClassName, WinSelectDev::kClassName) != kNoWindow) {
        PickUsbDevice(*this, camera.usb.devices, camera.selectedDevice, Application::Instance());
        return kPickerRefilled;
    }
    if (runningIndex >= 0) {
        camera.selectedDevice = runningIndex;  // the picker opens on the camera that runs
    }
    const int result =
        PickUsbDevice(*this, camera.usb.devices, camera.selectedDevice, Application::Instance());
    if (ending_) {
        return kPickerCancelled;  // the program ended during the choice: no index
    }
    if (runningIndex >= 0 && result >= 0 && result != camera.selectedDevice) {
        // Escape closes the picker with 1 without choosing anything: over a running camera
        // it is a Cancel, never a switch that would end the recording.
        camera.selectedDevice = runningIndex;
        return kPickerCancelled;
    }
    return result;
}

void WinMainDlg::ShowChooseCamera(bool show) {
    auto* placeholder = Manager().Find<UiButton>(QStringLiteral("btn_playbk"));
    if (placeholder == nullptr) {
        return;
    }
    if (show) {
        const UiLanguage language =
            LanguageFromSetting(Application::Instance().Settings().language);
        placeholder->SetText(
            QString::fromStdU16String(StatusLine(StatusText::ChooseCamera, language)));
        placeholder->SetTextColor(QColor(0xE0, 0xE0, 0xE0));
        placeholder->SetUserData(QStringLiteral("choose"));
    } else if (placeholder->UserData() == QLatin1String("choose")) {
        placeholder->SetText(QString());
        placeholder->SetUserData(QString());
    }
}

void WinMainDlg::OpenPickerDirectly() {
    const DeviceMap devices = camera.usb.devices;
    WinSelectDev picker(devices, &camera.selectedDevice, Application::Instance());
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
    ApplyRememberedOrientation();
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
    // The file is finalised now, not when the user clicks stop: nothing more can come.
    EndRecording(RecordingEnd::CameraLost);
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        label->SetText(QString());
    }
    ShowPlaceholder();
    EmptyFormatList();
    camera.wifi.Stop();
    ConnectUsb(false);
}

// Tells why the camera cannot be used when another program holds it or the user may not
// open it; true when that was the reason.
bool WinMainDlg::ShowCameraRefusal() {
    const Outcome cause = camera.usb.CameraFailure();
    if (!cause ||
        (cause->code != UsbCapture::kCameraBusy && cause->code != UsbCapture::kCameraDenied)) {
        return false;
    }
    ShowNotice(StatusText::CameraUnavailable, StatusFields::OfCause(AnsiToWide(cause->Message())),
               NoticeBanner::Kind::Problem);
    refusalShown_ = true;
    return true;
}

// A camera held by another program is taken up once that program lets go, without the user
// choosing it again; one the user may not open waits for the user (that takes a new login).
void WinMainDlg::RememberBusyCamera(const std::u16string& devicePath) {
    const Outcome cause = camera.usb.CameraFailure();
    if (!cause || cause->code != UsbCapture::kCameraBusy || devicePath.empty()) {
        return;
    }
    busyCameraPath_ = devicePath;
    busyRetryAt_ = std::chrono::steady_clock::now() + kBusyCameraRetryPeriod;
}

// Called by the stream watch while no camera is active.
void WinMainDlg::RetryBusyCamera() {
    const std::u16string path = std::exchange(busyCameraPath_, std::u16string());
    camera.usb.EnumerateDevices();
    const int32_t index = IndexOfDevice(path);
    if (index < 0) {
        return;  // unplugged meanwhile: its next arrival connects it
    }
    std::fprintf(stderr, "orvx: trying the camera %s again, which another program held\n",
                 WideToAnsi(path).c_str());
    camera.selectedDevice = index;
    SetKind(SourceKind::Usb);
    StartUsbDevice(true);  // true: the page the user is on stays
}

void WinMainDlg::OnUsbLost() {
    if (Kind() != SourceKind::Usb) {
        return;  // a report from a graph that is no longer the active source
    }
    EndRecording(RecordingEnd::CameraLost);
    FinaliseRecordings();    // also a recording some other way started
    ClosePictureControls();  // nothing in it can be set any more
    const std::u16string lostPath = std::exchange(usbRunningPath_, std::u16string());
    cameraButton_.Stop();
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
    SetRecordBox(false);
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        label->SetText(QString());
    }
    ShowPlaceholder();
    camera.usb.TearDownGraph();
    camera.usb.NewGraph();
    EmptyFormatList();
    SetKind(SourceKind::None);
    // A camera held by another program or closed to the user is still there: connecting to it
    // again at once would fail the same way, over and over. The user is told why; choosing the
    // camera again, or its next arrival, tries anew.
    if (ShowCameraRefusal()) {
        RememberBusyCamera(lostPath);
        return;
    }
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
    hooks.sourceKind = [this] { return camera.sourceKind.load(); };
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
    if (Kind() == SourceKind::None && recordingShown_) {
        EndRecording(RecordingEnd::CameraChanged);
    }
    SetKind(SourceKind::Wifi);
    busyCameraPath_.clear();
    ShowChooseCamera(false);
    ResetStreamWatch();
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
