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
//   win_main_dlg_feedback.cpp    telling the user how a snapshot ended
//   win_main_dlg_stream_watch.cpp restarting a WiFi picture stream that stalled
//   wifi_settings_thread.cpp     sending a WiFi name and password to the camera
//   win_main_dlg_gallery.cpp     the gallery page (page 4) and the annotator it opens
//   win_main_dlg_camera_button.cpp the snapshot button on the USB camera and its setting
//   win_main_dlg_orientation.cpp turning and mirroring the picture, remembered per camera
//
// Threads: everything runs on the user-interface thread except the connection watcher, the
// WiFi stream worker, the USB streaming threads and the WiFi-settings threads, which reach the
// window only through the cancellable hand-overs below, the message layer or queued calls.
// The source kind is written on the user-interface thread only; the watcher reads a mirror.
#pragma once

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/blocking_ui_call.h"
#include "app/camera_button_watch.h"
#include "app/connection_watcher.h"
#include "app/core/camera_button_setting.h"
#include "app/core/camera_orientation_file.h"
#include "app/core/message_socket.h"
#include "app/notice_banner.h"
#include "app/page_home.h"
#include "app/resize_watch.h"
#include "app/video_display.h"
#include "app/viewer_options.h"
#include "base/owner_thread_queue.h"
#include "capture/manager/camera_manager.h"
#include "capture/usb/usb_controls_file.h"
#include "kit/win_dui_base.h"
#include "ui/pages/help_pages.h"
#include "ui/pages/page_gallery.h"
#include "ui/pages/page_setting.h"
#include "ui/pages/status_texts.h"
#include "wifi/stream_watch.h"

namespace orvx {

class CWndUI;
class MessageSocketServer;
class WinCameraControls;
class UiControl;
class UiTabLayout;

class WinMainDlg : public WinDuiBase {
    // Declared first so that they outlive the camera engines, whose threads reach them.
    ViewerOptions options_;
    OwnerThreadQueue uiReceiver_;  // the worker threads' calls for the UI thread
    VideoDisplay display_;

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

    SourceKind Kind() const { return camera.sourceKind.load(); }

    // Starts a recording of the active camera as the record box does: the box is checked and
    // the time label runs only when it started; otherwise the box stays clear, the user is
    // told why, and the failure is returned. UI thread.
    Outcome StartRecordingHere();
    // Ends this window's recording as the record box does (the file is finalised, the user
    // is told what was saved). UI thread.
    void StopRecordingHere();
    // True while a recording of this window runs (the box is checked, the label counts).
    bool RecordingShown() const { return recordingShown_; }

    // The snapshot button on the camera, or the desktop's camera key, was pressed: a picture,
    // or a recording started or stopped, as the setting says. UI thread.
    void CameraButtonPressed();
    CameraButtonAction ButtonAction() const { return cameraButtonAction_; }
    // Stores what the button does (camera-button.cfg); a failure is said on standard error and
    // the choice holds until the program ends. UI thread.
    void SetButtonAction(CameraButtonAction action);
    // Turns the active camera's picture by step as the user sees it (a quarter turn clockwise,
    // a mirror left to right): the live picture, recordings and snapshots from the next frame
    // on. Remembered for that camera at once; when that fails the user is told why. UI thread.
    void TurnPicture(Orientation step);
    Orientation PictureOrientation() const { return display_.CurrentOrientation(); }

    // --- state the design names ---
    CameraManager camera;
    std::atomic<int32_t> zoomLevel{0};
    std::atomic<int64_t> recordElapsedMs{0};
    bool isMaximized = false;
    std::u16string recordPath;  // the file the running recording began, as created

    // For tests and benchmarks.
    VideoDisplay& Display() { return display_; }
    const NoticeBanner& Notice() const { return notice_; }
    uint64_t StreamRestarts() const { return streamRestarts_; }
    uint64_t StreamLosses() const { return streamLosses_; }
    ConnectionWatcher* Watcher() const { return watcher_.get(); }
    PageGallery& GalleryPage() { return *galleryPage_; }
    const CameraButtonWatch& CameraButton() const { return cameraButton_; }
    int OpenWifiSettingsThreads() const;
    // The picture controls panel while it is open, else nullptr.
    WinCameraControls* PictureControls() const;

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
    void OnWindowResized(const QSize& size);

    // --- win_main_dlg_messages.cpp ---
    void OnRestoreCommand();
    void OnShowMain();
    void OnWifiFrame(const uint8_t* jpeg, size_t length);
    MessageOutcome OnOtherProcessMessage(uint32_t message, uintptr_t wParam);

    // --- win_main_dlg_connection.cpp ---
    void ConnectCameraEngines();
    void SetKind(SourceKind kind);
    void InitialConnection();
    void ConnectUsb(bool initial);
    static constexpr int kPickerCancelled = -1;
    static constexpr int kPickerRefilled = -2;
    // The index of the camera to run, kPickerCancelled, or kPickerRefilled when a picker that
    // is already open was given the new list.
    int ChooseUsbDevice(int32_t runningIndex);
    void OpenPickerDirectly();
    void OnCameraConnected();
    void OnWifiLost();
    void OnUsbLost();
    bool ShowCameraRefusal();
    void RememberBusyCamera(const std::u16string& devicePath);
    void RetryBusyCamera();
    void OnUsbArrival();
    void ShowPlaceholder();
    void EmptyFormatList();
    void StartWatcher();
    void StopWatcher();
    void ShowChooseCamera(bool show);
    int32_t IndexOfDevice(const std::u16string& devicePath) const;
    void StartUsbDevice(bool initial);
    bool WatcherReportConnected();
    void WatcherReportLost();

    // --- win_main_dlg_recording.cpp ---
    enum class RecordingEnd { Asked, CameraLost, CameraChanged, WriteFailed };
    void OnRecordBoxClick(UiControl* box);
    Outcome TryStartRecording();
    void EndRecording(RecordingEnd why);
    void ShowRecordingEnd(RecordingEnd why, const RecordingStatus& status);
    void CheckRecordingStillRuns();
    void SetRecordBox(bool checked);
    void StopRecordTimer();
    void OnTakeSnapshot();
    void ShowNotice(StatusText which, const StatusFields& fields, NoticeBanner::Kind kind);
    UiLanguage Language() const;  // the language of the settings
    // WM_SHOW_MAIN from another process: shows and activates the window; a failure when it
    // stays minimised or when it cannot be known to be shown (a minimised window on Wayland).
    MessageOutcome ShowMainForOtherProcess();

    // --- win_main_dlg_feedback.cpp ---
    void WatchSnapshot(uint64_t answeredBefore);
    void CheckSnapshot();

    // --- win_main_dlg_stream_watch.cpp ---
    static constexpr int kMaxStreamRestarts = kDefaultMaxStreamRestarts;
    void StartStreamWatch();
    void ResetStreamWatch();
    void CheckStream();
    void CheckUsbStream();

    // --- win_main_dlg_gallery.cpp ---
    void SetUpGallery();
    void TearDownGallery();
    void OnGallerySelected();

    // --- win_main_dlg_camera_button.cpp ---
    void LoadButtonAction();
    void WatchCameraButton();  // the running USB camera's button, or none
    // --- win_main_dlg_orientation.cpp ---
    CameraOrientationFile& OrientationFile();
    std::string ActiveCameraKey() const;
    void ShowOrientation(Orientation orientation);
    // The remembered orientation of the camera that just became active (upright when none).
    void ApplyRememberedOrientation();
    // --- win_main_dlg_controls.cpp ---
    void OnUsbStreamStarted(const std::string& devicePath);
    void OpenPictureControls();
    void ClosePictureControls();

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

    // The one recording state (win_main_dlg_recording.cpp).
    bool recordingShown_ = false;
    SourceKind recordingSource_ = SourceKind::None;  // the source whose recording runs
    CameraIdentity recordingCamera_;  // the camera of the running recording, for its notes
    NoticeBanner notice_;
    ResizeWatch resizeWatch_{[this](const QSize& size) { OnWindowResized(size); }};

    // Snapshot feedback (win_main_dlg_feedback.cpp).
    QTimer snapshotWatch_;
    uint64_t snapshotAnsweredBefore_ = 0;
    int snapshotWaitedMs_ = 0;
    CameraIdentity snapshotCamera_;  // the camera asked for the snapshot, for its notes

    // The WiFi stream watch (win_main_dlg_stream_watch.cpp).
    QTimer streamWatch_;
    StreamWatch streamState_{options_.streamStallLimit, kMaxStreamRestarts};
    bool reconnecting_ = false;
    uint64_t lastUsbFrames_ = 0;  // the USB camera's frames at the last change
    std::chrono::steady_clock::time_point lastUsbFrameAt_;  // when they last changed
    bool usbStalled_ = false;  // the video area says the USB camera sends no picture
    uint64_t streamRestarts_ = 0;
    uint64_t streamLosses_ = 0;

    // The USB camera whose graph runs ("" when none), so a picker cancelled or confirmed with
    // the same camera leaves it running (win_main_dlg_connection.cpp).
    std::u16string usbRunningPath_;
    // A camera another program held when it was started: tried again every little while until
    // it starts, another camera is chosen or a WiFi camera connects ("" when none).
    std::u16string busyCameraPath_;
    std::chrono::steady_clock::time_point busyRetryAt_;
    bool refusalShown_ = false;  // the notice says why the camera cannot be used

    // The running USB camera's button (win_main_dlg_camera_button.cpp).
    CameraButtonWatch cameraButton_{[this] { CameraButtonPressed(); }};
    CameraButtonAction cameraButtonAction_ = CameraButtonAction::Snapshot;

    // Read at the first use (win_main_dlg_orientation.cpp).
    std::unique_ptr<CameraOrientationFile> orientationFile_;

    // Picture controls (win_main_dlg_controls.cpp): the values remembered per camera, and the
    // panel, made when it is first opened.
    RememberedControls rememberedControls_;
    std::unique_ptr<WinCameraControls> controlsPanel_;
};

}  // namespace orvx
