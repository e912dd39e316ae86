// WinMainDlg: the message table, and the messages other processes send.
#include <QGuiApplication>
#include <QWidget>

#include <cstdio>

#include "app/core/message_socket.h"
#include "app/win_main_dlg.h"
#include "base/video_format.h"
#include "base/window_messages.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/main_window_pages.h"

namespace orvx {

intptr_t WinMainDlg::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_RESTORE && lParam == 0 && isMaximized) {
                const intptr_t result = WinDuiBase::HandleMessage(message, wParam, lParam);
                OnRestoreCommand();
                return result;
            }
            break;
        case kUsbDeviceArrival:
            OnUsbArrival();
            break;
        case WM_SWITCH_PAGE:
        case WM_FORMATS_READY:
            HandlePageMessage(Manager(), settingPage_, message, wParam);
            break;
        case WM_CAMERA_CONNECTED:
            OnCameraConnected();
            break;
        case WM_USB_LOST:
            OnUsbLost();
            break;
        case WM_WIFI_LOST:
            OnWifiLost();
            break;
        case WM_APPLY_WIFI:
            StartWifiSettingsThread();
            break;
        case WM_WIFI_FRAME:
            OnWifiFrame(reinterpret_cast<const uint8_t*>(wParam), static_cast<size_t>(lParam));
            break;
        case WM_RECORD_START:
            (void)StartRecordingHere();
            break;
        case WM_RECORD_STOP:
            StopRecordingHere();
            break;
        case WM_SET_ZOOM:
            zoomLevel.exchange(static_cast<int32_t>(wParam));
            break;
        case WM_SHOW_MAIN:
            OnShowMain();
            break;
        case WM_GRAPH_EVENT:
            camera.usb.HandleGraphEvents();
            break;
        default:
            break;
    }
    return WinDuiBase::HandleMessage(message, wParam, lParam);
}

void WinMainDlg::OnRestoreCommand() {
    // A restore from outside (the system, WM_SHOW_MAIN) while the maximised layout is in place:
    // the video area keeps the maximised width, as the window is restored by the system.
    const ScreenMetrics screen = PrimaryScreenMetrics();
    const int32_t width = screen.availableWidth - kSideBarWidth;
    MoveMediaView(QRect(0, kHeaderHeight, width, screen.availableHeight - kHeaderHeight));
    camera.ResizeVideo(width, screen.availableHeight - kHeaderHeight);
}

void WinMainDlg::OnShowMain() {
    ShowWindow(true, true);
    if (QWidget* window = Widget()) {
        if (window->isMinimized()) {
            HandleMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        window->raise();
        window->activateWindow();
    }
}

MessageOutcome WinMainDlg::ShowMainForOtherProcess() {
    QWidget* window = Widget();
    const bool wasMinimised = window != nullptr && window->isMinimized();
    OnShowMain();  // asks for activation too: xdg-activation where the compositor offers it
    if (window == nullptr || !window->isVisible()) {
        return {false, "the main window is not open"};
    }
    // Wayland has no request to bring back a minimised window: Qt forgets the minimised state
    // at once, but the compositor alone decides whether the window comes back.
    if (wasMinimised && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return {false,
                "the window is minimised, and on Wayland only the compositor can bring it "
                "back (ORVX asked it to activate the window); click ORVX in the task bar"};
    }
    if (window->isMinimized()) {
        return {false, "the window stays minimised"};
    }
    return {};
}

void WinMainDlg::OnWifiFrame(const uint8_t* jpeg, size_t length) {
    if (jpeg == nullptr || length == 0) {
        return;
    }
    display_.ShowJpeg(jpeg, length, zoomLevel.load());
}

MessageOutcome WinMainDlg::OnOtherProcessMessage(uint32_t message, uintptr_t wParam) {
    // The server lets only the four accepted messages through; the table checks again.
    if (!IsAcceptedFromOtherProcesses(message)) {
        return {false, "the message is not accepted"};
    }
    if (message == WM_RECORD_START) {
        // Answered with the recording's own result, so the tool fails when none started.
        if (recordingShown_) {
            return {};
        }
        const Outcome failure = StartRecordingHere();
        return failure ? MessageOutcome{false, failure->Message()} : MessageOutcome{};
    }
    if (message == WM_SHOW_MAIN) {
        return ShowMainForOtherProcess();
    }
    HandleMessage(message, wParam, 0);
    return {};
}

void WinMainDlg::ListenForOtherProcesses() {
    if (!options_.listenForOtherProcesses || messageServer_) {
        return;
    }
    messageServer_ =
        std::make_unique<MessageSocketServer>([this](uint32_t message, uintptr_t wParam) {
            return OnOtherProcessMessage(message, wParam);
        });
    const std::string path =
        options_.messageSocketPath.empty() ? MessageSocketPath() : options_.messageSocketPath;
    switch (messageServer_->Listen(path)) {
        case MessageSocketServer::ListenResult::Listening:
            break;
        case MessageSocketServer::ListenResult::OtherViewerListens:
            std::fprintf(stderr,
                         "orvx: another viewer of this user takes messages from other "
                         "programs; this one does not\n");
            break;
        case MessageSocketServer::ListenResult::Failed:
            std::fprintf(stderr, "orvx: cannot listen for other programs: %s\n",
                         messageServer_->ErrorText().c_str());
            break;
    }
}

}  // namespace orvx
