// WinMainDlg: construction, first paint, header buttons and the page options.
#include "app/win_main_dlg.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/core/application.h"
#include "app/core/message_socket.h"
#include "app/record_time.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "ui/controls/child_layout_ex_ui.h"
#include "ui/controls/dialog_builder_callback_ex.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/main_window_pages.h"
#include "ui/pages/win_camera_controls.h"

namespace orvx {

namespace {

// Put back on the maximise button by ToggleMaximise when the window leaves the maximised state;
// set as whole attributes with source and destination rectangles, unlike the restore images, which
// are set by file name alone.
const QString kMaxNormalImage =
    QStringLiteral("file='btn_max_normal.png' source='0,0,21,16' dest='4,12,25,28'");
const QString kMaxHotImage =
    QStringLiteral("file='btn_max_hot.png' source='0,0,21,16' dest='4,12,25,28'");

// The cameras record into Application's USB recording, which the exit hook finalises, and
// share its resolution lock and picture folder.
CameraHost ApplicationCameraHost() {
    // The folder is a closure that asks Application on every call, so a picture folder changed
    // later in the settings is used by the next snapshot without rebuilding the host.
    Application& application = Application::Instance();
    return {{application.usbRecording, application.usbRecordWriter},
            application.resolutionLock,
            [] { return Application::Instance().PictureFolderForFiles(); }};
}

}  // namespace

// Members are built in declaration order, so options_ (declared first) already holds the moved
// options when settingPage_ reads options_.browseFolder below.
WinMainDlg::WinMainDlg(ViewerOptions options)
    : options_(std::move(options)),
      camera(ApplicationCameraHost()),
      homePage_(&Manager()),
      settingPage_(*this, Application::Instance(), options_.browseFolder),
      helpPage_(&Manager()),
      tellUsPage_(&Manager()) {
    // An empty URL leaves the WiFi client on its own default address.
    if (!options_.cameraUrl.empty()) {
        camera.wifi.SetBaseUrl(options_.cameraUrl);
    }
    // Each page is registered under a name that the destructor removes again by the same string,
    // before the window is destroyed.
    AddVirtualWnd(QStringLiteral("vw_home"), &homePage_);
    AddVirtualWnd(QStringLiteral("vw_setting"), &settingPage_);
    AddVirtualWnd(QStringLiteral("vw_help"), &helpPage_);
    AddVirtualWnd(QStringLiteral("vw_tellus"), &tellUsPage_);
    SetUpGallery();
    // A format chosen on the settings page goes straight to the camera composite by its label.
    settingPage_.SetFormatChanger(
        [this](const std::u16string& label) { camera.ChangeFormat(label); });
    // The stored button action is loaded before the settings page is given these two closures,
    // which read and write cameraButtonAction_ so that the page and the window share one value.
    LoadButtonAction();
    settingPage_.SetCameraButtonChoice(
        [this] { return cameraButtonAction_ == CameraButtonAction::Record; },
        [this](bool records) {
            SetButtonAction(records ? CameraButtonAction::Record : CameraButtonAction::Snapshot);
        });

    // Handlers are bound by notification name and capture this; the kit routes a control's event
    // to the one matching its kind.
    OnNotify(QLatin1String(notify::kClick), [this](Notification& n) { OnClick(n); });
    OnNotify(QLatin1String(notify::kWindowInit), [this](Notification&) { OnWindowInit(); });
    OnNotify(QLatin1String(notify::kSelectChanged),
             [this](Notification& n) { OnSelectChanged(n); });
    OnNotify(QLatin1String(notify::kTimer), [this](Notification& n) { OnTimer(n); });

    // uiReceiver_ is the context object, so the timeout runs on its thread and the connection goes
    // away with either the timer or the receiver.
    QObject::connect(&snapshotWatch_, &QTimer::timeout, &uiReceiver_, [this] { CheckSnapshot(); });

    // The watcher and the WiFi-settings threads run UI work through these hand-overs; the
    // destructor cancels both first so that any worker waiting in one is released before it is
    // joined.
    watcherCall_ = std::make_unique<BlockingUiCall>(&uiReceiver_);
    wifiSettingsCall_ = std::make_unique<BlockingUiCall>(&uiReceiver_);
}

WinMainDlg::~WinMainDlg() {
    // Release every worker that may be waiting for this thread before joining any of them.
    watcherCall_->Cancel();
    // Both hand-overs are cancelled before any join, so the join of every WiFi-settings thread
    // below, finished or not, cannot wait on a thread blocked for this one.
    wifiSettingsCall_->Cancel();
    streamWatch_.stop();
    snapshotWatch_.stop();
    cameraButton_.Stop();
    StopWatcher();
    JoinWifiSettingsThreads(true);
    FinaliseRecordings();
    controlsPanel_.reset();  // remembers what it still holds
    messageServer_.reset();
    // The engines' threads reach the display and the receiver: stop them while both exist.
    camera.wifi.Stop();
    // With the engines stopped, their sinks and hooks are cleared so that no late callback reaches
    // display_ or the receiver, which are destroyed after the members declared later.
    camera.wifi.SetFrameSink({});
    camera.usb.TearDownGraph();
    camera.usb.SetEventTarget({});
    camera.usb.SetVideoSurface(nullptr);
    camera.usb.SetStreamStartedHook({});
    // Pages leave in the order they were added, then the gallery, and the window itself goes last.
    RemoveVirtualWnd(QStringLiteral("vw_home"));
    RemoveVirtualWnd(QStringLiteral("vw_setting"));
    RemoveVirtualWnd(QStringLiteral("vw_help"));
    RemoveVirtualWnd(QStringLiteral("vw_tellus"));
    TearDownGallery();
    DestroyWindow();
}

// Builds the skin's custom tags; any other tag gets nullptr.
UiControl* WinMainDlg::CreateControl(const QString& tag) {
    if (tag == QLatin1String("ChildLayoutEx")) {
        return new CChildLayoutExUI();
    }
    // The main layout places hosted surfaces at 0,0 with no size; the pages place their own.
    if (tag == QLatin1String("WndMediaDisplay") || tag == QLatin1String("WndRecodeTime")) {
        // An empty rectangle: the surface has no place until MoveMediaView or a page sets one.
        return MakeSurfaceControl(Widget(), tag, QRect());
    }
    return nullptr;
}

int WinMainDlg::OpenWifiSettingsThreads() const {
    return static_cast<int>(wifiSettingsThreads_.size());
}

// Runs once the skin's controls exist: the lookups below may give nullptr, which later code checks
// before use. The display is attached only when the media control has a surface, and the cameras
// are connected before the watcher starts.
void WinMainDlg::OnWindowInit() {
    PaintManager& manager = Manager();
    helpTab_ = manager.Find<UiTabLayout>(QStringLiteral("tab_HelpPage"));
    tellUsTab_ = manager.Find<UiTabLayout>(QStringLiteral("tab_TellUsPage"));
    // Texts, and the language variants of the help and contact pages.
    Application& application = Application::Instance();
    ApplyLanguage(manager, LanguageFromSetting(application.Settings().language), application,
                  application.videoDevicesUnreadable.load());

    mainTab_ = manager.Find<UiTabLayout>(QStringLiteral("tab_main"));
    background_ = manager.FindControl(QStringLiteral("layout_bk"));
    mediaView_ = manager.Find<CWndUI>(QStringLiteral("WndMedia"));
    settingPage_.LoadSettings();
    if (mediaView_ != nullptr && mediaView_->Surface() != nullptr) {
        // Above the kit's controls, which are sibling widgets painting the page beneath it.
        mediaView_->Surface()->raise();
        display_.Attach(mediaView_->Surface());
    }
    notice_.Attach(Widget());
    resizeWatch_.Watch(Widget());
    ConnectCameraEngines();
    StartStreamWatch();
    // Capture-device arrivals (the engine reports only devices that appear from now on).
    camera.usb.StartDeviceWatch();
    InitialConnection();
    StartWatcher();
}

// Dispatches on the clicked control's name; a name not listed here does nothing.
void WinMainDlg::OnClick(Notification& notification) {
    UiControl* sender = notification.sender;
    if (sender == nullptr) {
        return;
    }
    const QString name = sender->Name();
    if (name == QLatin1String("btn_min")) {
        HandleMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (name == QLatin1String("btn_max")) {
        ToggleMaximise(sender);
    } else if (name == QLatin1String("btn_close")) {
        EndProgram(0);
    } else if (name == QLatin1String("opt_video")) {
        OnRecordBoxClick(sender);
    } else if (name == QLatin1String("opt_picture")) {
        OnTakeSnapshot();
    } else if (name == QLatin1String("opt_rotate")) {
        // Each click adds one step to the current orientation: a quarter turn with no mirror, or a
        // mirror with no turn.
        TurnPicture({90, Mirror::None});
    } else if (name == QLatin1String("opt_mirror")) {
        TurnPicture({0, Mirror::Horizontal});
    } else if (name == QLatin1String("btn_controls")) {
        OpenPictureControls();
    } else if (name == QLatin1String("opt_Scaleadd")) {
        OpenPickerDirectly();
    } else if (name == QLatin1String("btn_playbk") &&
               sender->UserData() == QLatin1String("choose") && Kind() == SourceKind::None) {
        // Only when the button's user data is "choose" and no camera is connected; false marks
        // this as not the initial connection.
        ConnectUsb(false);  // the picker again, after it was cancelled
    }
    // "opt_Scalesub": nothing.
}

// The button's user data holds its state, "0" for restored and "1" for maximised; any other value,
// or a control that is not a button, leaves the window unchanged.
void WinMainDlg::ToggleMaximise(UiControl* control) {
    auto* button = dynamic_cast<UiButton*>(control);
    if (button == nullptr) {
        return;
    }
    if (button->UserData() == QLatin1String("0")) {
        HandleMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        button->SetUserData(QStringLiteral("1"));
        button->SetHotImage(QStringLiteral("restore_hot.png"));
        button->SetNormalImage(QStringLiteral("restore_normal.png"));
        ApplyMaximisedLayout();
    } else if (button->UserData() == QLatin1String("1")) {
        HandleMessage(WM_SYSCOMMAND, SC_RESTORE, 1);
        button->SetUserData(QStringLiteral("0"));
        button->SetAttribute(QStringLiteral("normalimage"), kMaxNormalImage);
        button->SetAttribute(QStringLiteral("hotimage"), kMaxHotImage);
        ApplyRestoredLayout();
    }
}

void WinMainDlg::MoveMediaView(const QRect& place) {
    if (mediaView_ != nullptr && mediaView_->Surface() != nullptr) {
        mediaView_->Surface()->setGeometry(place);
        mediaView_->Surface()->update();
    }
}

// The video area starts below the header at x 0 and takes the rest of the window; a window not
// wider than the side bar or not taller than the header keeps the previous geometry. Only a USB
// picture is resized to the new area.
void WinMainDlg::OnWindowResized(const QSize& size) {
    // The video area fills the window below the header and beside the side bar, whatever size
    // the window manager gave the window.
    const int32_t width = size.width() - kSideBarWidth;
    const int32_t height = size.height() - kHeaderHeight;
    if (width <= 0 || height <= 0) {
        return;
    }
    MoveMediaView(QRect(0, kHeaderHeight, width, height));
    if (Kind() == SourceKind::Usb) {
        camera.ResizeVideo(width, height);
    }
}

// The flag is set before the layout so that code reading it during the move already sees the
// maximised state; the places come from the primary screen's metrics.
void WinMainDlg::ApplyMaximisedLayout() {
    isMaximized = true;
    const MaximisedLayout layout = ApplyMaximisedPageInsets(Manager(), PrimaryScreenMetrics());
    const PixelRect& view = layout.mediaView;
    MoveMediaView(QRect(view.x, view.y, view.width, view.height));
    if (Kind() == SourceKind::Usb) {
        const PixelRect& video = layout.usbVideoWindow;
        camera.ResizeVideo(video.width, video.height);
    }
}

void WinMainDlg::ApplyRestoredLayout() {
    isMaximized = false;
    MoveMediaView(QRect(kRestoredMediaView.x, kRestoredMediaView.y, kRestoredMediaView.width,
                        kRestoredMediaView.height));
    if (Kind() == SourceKind::Usb) {
        camera.ResizeVideo(kRestoredUsbVideoWindow.width, kRestoredUsbVideoWindow.height);
    }
    ApplyRestoredPageInsets(Manager());
    // The fixed places above fit the layout's own size. A compositor may give the restored
    // window another size and send no resize after it (Wayland): lay out to the real one.
    if (Widget() != nullptr && Widget()->size() != Manager().InitSize()) {
        OnWindowResized(Widget()->size());
    }
}

// Tab indices: 0 home, 1 settings, 2 help, 3 contact; the gallery has its own handler.
void WinMainDlg::OnSelectChanged(Notification& notification) {
    auto* option = dynamic_cast<UiOption*>(notification.sender);
    if (option == nullptr) {
        return;
    }
    const QString name = option->Name();
    if (name == QLatin1String("opt_home")) {
        OnHomeSelected();
    } else if (name == QLatin1String("opt_cfg")) {
        if (mainTab_ != nullptr) {
            mainTab_->SelectItem(1);
        }
        if (UiControl* combo = Manager().FindControl(QStringLiteral("combo_format"))) {
            combo->setFocus();
        }
    } else if (name == QLatin1String("opt_help")) {
        if (mainTab_ != nullptr) {
            mainTab_->SelectItem(2);
        }
    } else if (name == QLatin1String("opt_tellus")) {
        if (mainTab_ != nullptr) {
            mainTab_->SelectItem(3);
        }
    } else if (name == QLatin1String("opt_gallery")) {
        OnGallerySelected();
    } else if (name == QLatin1String("chk_Chinese") && option->IsSelected()) {
        ApplyLanguageAndSave(0);
    } else if (name == QLatin1String("chk_English") && option->IsSelected()) {
        ApplyLanguageAndSave(1);
    }
}

void WinMainDlg::OnHomeSelected() {
    if (mainTab_ != nullptr) {
        mainTab_->SelectItem(0);
    }
    // Hidden first, so the view ends visible only while a USB or WiFi source is connected.
    if (mediaView_ != nullptr) {
        mediaView_->SetVisible(false);
        if (Kind() == SourceKind::Usb || Kind() == SourceKind::Wifi) {
            mediaView_->SetVisible(true);
        }
    }
    for (const char* name : {"opt_picture", "opt_video"}) {
        if (UiControl* control = Manager().FindControl(QLatin1String(name))) {
            control->Invalidate();
        }
    }
}

// The language is applied to every text at once, and the settings are then written to the file.
void WinMainDlg::ApplyLanguageAndSave(int32_t language) {
    Application& application = Application::Instance();
    ApplyLanguage(Manager(), LanguageFromSetting(language), application,
                  application.videoDevicesUnreadable.load());
    application.SaveSettings();
}

// Only the recording-time label's timer counts; other timers notifying this window are ignored.
void WinMainDlg::OnTimer(Notification& notification) {
    if (notification.sender == nullptr ||
        notification.sender->Name() != QLatin1String("lab_Recodetime")) {
        return;
    }
    // fetch_add returns the value before the add, so the period is added again to get the new
    // total: with a 1000 ms period and 4000 stored, the label shows 5000 ms and 5000 is stored.
    const int64_t elapsed = recordElapsedMs.fetch_add(kRecordTimerPeriodMs) + kRecordTimerPeriodMs;
    notification.sender->SetText(QString::fromStdString(FormatRecordTime(elapsed)));
    // Every tick also checks that the recording still runs, so a failed write or a lost camera
    // ends it within one period.
    CheckRecordingStillRuns();
}

}  // namespace orvx
