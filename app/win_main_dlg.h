// WinMainDlg: the controller of the main window ("ORVX_LumivexClass", "WinMainDlg.xml"). It
// owns the camera composite and the four page handlers, routes the notifications of the
// window's controls, handles the header buttons, keeps the recording-time label running and
// receives every window message of the program.
//
// The work is split by concern:
//   win_main_dlg.cpp             construction, first paint, header buttons, page options
//   win_main_dlg_messages.cpp    the message table (HandleMessage) and other processes
//   win_main_dlg_connection.cpp  choosing, connecting, watching and losing cameras
//   win_main_dlg_recording.cpp   recording, the record timer, snapshots, ending the program
//   wifi_settings_thread.cpp     sending a WiFi name and password to the camera
//   win_main_dlg_gallery.cpp     the gallery page (page 4) and the annotator it opens
//
// Threads: everything runs on the user-interface thread except the connection watcher, the
// WiFi stream worker, the USB streaming threads and the WiFi-settings threads, which reach the
// window only through the cancellable hand-overs below, the message layer or queued calls.
// The source kind is written on the user-interface thread only; the watcher reads a mirror.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/blocking_ui_call.h"
#include "app/connection_watcher.h"
#include "app/page_home.h"
#include "app/video_display.h"
#include "app/viewer_options.h"
#include "capture/manager/camera_manager.h"
#include "kit/win_dui_base.h"
#include "ui/pages/help_pages.h"
#include "ui/pages/page_gallery.h"
#include "ui/pages/page_setting.h"

namespace orvx {

class CWndUI;
class MessageSocketServer;
class UiControl;
class UiTabLayout;

enum class SourceKind : int32_t { None = 0, Usb = 1, Wifi = 2 };

class WinMainDlg : public WinDuiBase {
    // Declared first so that they outlive the camera engines, whose threads reach them.
    ViewerOptions options_;
    QObject uiReceiver_;  // target of the worker threads' queued calls; lives on the UI thread
    VideoDisplay display_;
    std::atomic<int32_t> kindMirror_{0};

public:
    explicit WinMainDlg(ViewerOptions options = {});
    // Stops the watcher and every worker, finalises recordings, then lets the members go.
    ~WinMainDlg() override;

    QString GetWindowClassName() const override { return QStringLiteral("ORVX_LumivexClass"); }
    QString GetSkinFile() const override { return QStringLiteral("WinMainDlg.xml"); }
    UiControl* CreateControl(const QString& tag) override;
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // The close button's work: finalises every running recording (USB and WiFi), stops the
    // watcher's reports and posts the quit with exitCode. Also run for SIGTERM and SIGINT.
    void EndProgram(int exitCode);
    // Finalises every running recording and stops the record timer. UI thread.
    void FinaliseRecordings();

    // The loading thread's result, applied on the UI thread before the window is shown: a
    // WiFi camera answered, so the source kind becomes WiFi (the watcher reports it).
    void AdoptStartupProbe(bool wifiCameraAnswered);

    // Listens for other processes' messages (orvx-cli send). Called by the start sequence.
    void ListenForOtherProcesses();

    SourceKind Kind() const { return static_cast<SourceKind>(kindMirror_.load()); }

    // --- state the design names ---
    CameraManager camera;
    std::atomic<int32_t> zoomLevel{0};
    std::atomic<int64_t> recordElapsedMs{0};
    bool isMaximized = false;
    std::u16string recordPath;
    bool watcherStop = false;  // kept for the record; the watcher is stopped by StopWatcher()

    // For tests and benchmarks.
    VideoDisplay& Display() { return display_; }
    ConnectionWatcher* Watcher() const { return watcher_.get(); }
    PageGallery& GalleryPage() { return *galleryPage_; }
    int OpenWifiSettingsThreads() const;

private:
    friend class WinMainDlgTestAccess;

    // --- win_main_dlg.cpp ---
    void OnWindowInit();
    void OnClick(Notification& notification);
    void OnSelectChanged(Notification& notification);
    void OnTimer(Notification& notification);
    void ToggleMaximise(UiControl* button);
    void ApplyMaximisedLayout();
    void ApplyRestoredLayout();
    void OnHomeSelected();
    void ApplyLanguageAndSave(int32_t language);
    void MoveMediaView(const QRect& place);

    // --- win_main_dlg_messages.cpp ---
    void OnRestoreCommand();
    void OnShowMain();
    void OnWifiFrame(const uint8_t* jpeg, size_t length);
    void OnOtherProcessMessage(uint32_t message, uintptr_t wParam);

    // --- win_main_dlg_connection.cpp ---
    void ConnectCameraEngines();
    void SetKind(SourceKind kind);
    void InitialConnection();
    void ConnectUsb(bool initial);
    int ChooseUsbDevice();
    void OpenPickerDirectly();
    void OnCameraConnected();
    void OnWifiLost();
    void OnUsbLost();
    void OnUsbArrival();
    void ShowPlaceholder();
    void EmptyFormatList();
    void StartWatcher();
    void StopWatcher();
    bool WatcherReportConnected();
    void WatcherReportLost();

    // --- win_main_dlg_recording.cpp ---
    void OnRecordBoxClick(UiControl* box);
    void StartRecordingHere();
    void StopRecordingHere();
    void StopRecordTimer();
    void OnTakeSnapshot();

    // --- win_main_dlg_gallery.cpp ---
    void SetUpGallery();
    void TearDownGallery();
    void OnGallerySelected();

    // --- wifi_settings_thread.cpp ---
    void StartWifiSettingsThread();
    void JoinWifiSettingsThreads(bool all);

    PageHome homePage_;
    PageSetting settingPage_;
    PageHelp helpPage_;
    PageTellUs tellUsPage_;
    std::unique_ptr<PageGallery> galleryPage_;

    UiTabLayout* helpTab_ = nullptr;
    UiTabLayout* tellUsTab_ = nullptr;
    UiTabLayout* mainTab_ = nullptr;
    UiControl* background_ = nullptr;
    CWndUI* mediaView_ = nullptr;

    std::unique_ptr<BlockingUiCall> watcherCall_;
    std::unique_ptr<ConnectionWatcher> watcher_;
    std::unique_ptr<MessageSocketServer> messageServer_;

    // The WiFi-settings threads: one request and its message box at a time.
    std::mutex wifiSetLock;
    std::unique_ptr<BlockingUiCall> wifiSettingsCall_;
    struct WifiSettingsThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::list<WifiSettingsThread> wifiSettingsThreads_;

    bool ending_ = false;
};

}  // namespace orvx
