// The viewer end to end, in process: the real windows built from the skin (offscreen), the
// camera simulator on loopback as the WiFi camera and fake USB cameras through the real
// GStreamer device monitor. Controls are found by name and clicked.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <memory>

#include "app/core/application.h"
#include "app/record_time.h"
#include "app/viewer.h"
#include "app/win_init_load.h"
#include "app/win_main_dlg.h"
#include "base/text.h"
#include "base/window_messages.h"
#include "capture/fakecam/fake_cameras.h"
#include "kit/basic_controls.h"
#include "kit/list.h"
#include "media/avi_repair.h"
#include "tools/camsim/camera_simulator.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/main_window_pages.h"
#include "ui/pages/relayout.h"
#include "viewer_scenario.h"
#include "viewer_test_support.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Click;
using test::PumpFor;
using test::PumpUntil;

using test::LoopbackUrl;
using test::StartSimulator;
using test::ViewerScenario;

// With no camera the viewer stays at SourceKind::None. Neither the check box nor a direct
// WM_RECORD_START may start a recording, and the watcher must keep probing the empty URL.
TEST_F(ViewerScenario, WithoutACameraShowsThePlaceholderRefusesToRecordAndKeepsProbing) {
    StartViewer(LoopbackUrl(test::FreePort()));
    EXPECT_EQ(Main().Kind(), SourceKind::None);
    EXPECT_TRUE(PlaceholderShown());
    EXPECT_FALSE(VideoShown());

    // Click returns true when the control was found and clicked, so the box being unchecked
    // afterwards means the click was refused, not that it missed.
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    EXPECT_FALSE(RecordBoxChecked());
    // The message goes straight to the handler, with no socket in between, to show that the
    // refusal does not depend on the check box.
    Main().HandleMessage(WM_RECORD_START, 0, 0);
    EXPECT_FALSE(RecordBoxChecked());
    EXPECT_TRUE(test::FilesIn(VideoFolder(), ".avi").empty());

    // Cycles is sampled here and the wait asks for three more, so the check holds however many
    // cycles ran during start; with the 100ms watcher period StartViewer sets, that is roughly
    // 300ms.
    const uint64_t cycles = Main().Watcher()->Cycles();
    EXPECT_TRUE(PumpUntil([&] { return Main().Watcher()->Cycles() >= cycles + 3; }));
    EXPECT_EQ(Main().Kind(), SourceKind::None);
}

TEST_F(ViewerScenario, AWifiCameraThatAppearsShowsItsPictureAndFillsTheFormatList) {
    // The port is reserved before anything listens on it, so the viewer first probes a dead URL;
    // the simulator is started later on that same port.
    const int port = test::FreePort();
    StartViewer(LoopbackUrl(port));
    ASSERT_TRUE(PlaceholderShown());

    auto simulator = StartSimulator(port);
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Wifi; }));
    EXPECT_TRUE(PicturesArrive());
    EXPECT_TRUE(VideoShown());
    EXPECT_FALSE(PlaceholderShown());
    EXPECT_EQ(Main().Display().PictureSize().isEmpty(), false);
    // The picture is not hidden under the page's controls.
    QWidget* surface = Find<CWndUI>("WndMedia")->Surface();
    // childAt at the surface's centre returns the surface itself only if no other widget of the
    // page lies over that point.
    EXPECT_EQ(Main().Widget()->childAt(surface->geometry().center()), surface);

    // Each entry maps a label shown in the combo to a format; the combo must hold one item per
    // entry, and its text must be the label of the entry marked current.
    const FormatMap resolutions = Main().camera.wifi.Resolutions();
    ASSERT_EQ(FormatCount(), static_cast<int>(resolutions.size()));
    for (const auto& [label, format] : resolutions) {
        if (format.isCurrent) {
            EXPECT_EQ(Find<UiCombo>("combo_format")->Text().toStdU16String(), label);
        }
    }
}

TEST_F(ViewerScenario, AWifiCameraThatDisappearsBringsThePlaceholderBackAndAUsbCameraTakesOver) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());

    // The format list must be empty and the kind None before a USB camera is added, so the
    // takeover below starts from no source at all.
    simulator->Stop();
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::None; }));
    EXPECT_TRUE(PlaceholderShown());
    EXPECT_FALSE(VideoShown());
    EXPECT_EQ(FormatCount(), 0);

    // The fake camera goes through the real device monitor; the switch to Usb is made by the
    // watcher, not by the test.
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Usb; }));
    EXPECT_TRUE(PicturesArrive());
    EXPECT_FALSE(PlaceholderShown());
    EXPECT_GT(FormatCount(), 0);
}

TEST_F(ViewerScenario, AUsbCameraPluggedInWhileAWifiCameraIsActiveIsIgnored) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    // Three watcher cycles after the plug-in give the watcher the chance to take the USB camera;
    // the kind stays Wifi and the USB capture never runs.
    const uint64_t cycles = Main().Watcher()->Cycles();
    ASSERT_TRUE(PumpUntil([&] { return Main().Watcher()->Cycles() >= cycles + 3; }));
    EXPECT_EQ(Main().Kind(), SourceKind::Wifi);
    EXPECT_FALSE(Main().camera.usb.running());
    EXPECT_TRUE(PicturesArrive());
}

TEST_F(ViewerScenario, TwoUsbCamerasAtStartOpenThePickerAndChoosingNoneLeavesNoCamera) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(2)));
    bool pickerSeen = false;
    // The picker runs modally inside the main window's start: cancel it from a timer.
    QTimer canceller;
    // Every 50ms the timer looks for a visible WinSelectDev window; pickerSeen becomes true only
    // when its cancel button was found and clicked.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->objectName() == QLatin1String("WinSelectDev")) {
                if (auto* cancel = window->findChild<QWidget*>(QStringLiteral("btn_dev_cancel"))) {
                    pickerSeen = true;
                    QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier,
                                      cancel->rect().center());
                }
            }
        }
    });
    // Started before StartViewer because that call does not return while the modal picker is open;
    // the picker's own event loop delivers the timer's events.
    canceller.start(50);
    StartViewer(LoopbackUrl(test::FreePort()));
    // Stopped at once so it cannot click anything in a later window.
    canceller.stop();
    EXPECT_TRUE(pickerSeen);
    EXPECT_EQ(Main().Kind(), SourceKind::None);
    EXPECT_FALSE(Main().camera.usb.running());
    EXPECT_TRUE(PlaceholderShown());
}

TEST_F(ViewerScenario, AUsbCameraPulledWhileRecordingLeavesAFinishedFileAndResetsTheControls) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    StartViewer(LoopbackUrl(test::FreePort()));
    ASSERT_EQ(Main().Kind(), SourceKind::Usb);
    ASSERT_TRUE(PicturesArrive());

    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    EXPECT_TRUE(RecordBoxChecked());
    Application& application = Application::Instance();
    // Ten written frames before the pull are the floor the ffprobe check at the end expects.
    ASSERT_TRUE(PumpUntil([&] { return application.usbRecordWriter.FramesWritten() >= 10; }));
    const std::string path = WideToAnsi(application.usbRecordWriter.Path());
    // After 300ms the label must show a time in the two-digit hh:mm:ss form the pattern below
    // matches.
    ASSERT_TRUE(PumpUntil([&] { return Main().recordElapsedMs.load() >= 300; }));
    const QString shown = Find("lab_Recodetime")->Text();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(shown).hasMatch())
        << shown.toStdString();

    // Pulling the camera mid-recording must reset the check box, the time label, the elapsed
    // counter and the usbRecording flag once the kind falls to None.
    ASSERT_TRUE(RemoveFakeCamera(StandardFakeCamera(1).path));
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::None; }));
    EXPECT_FALSE(RecordBoxChecked());
    EXPECT_TRUE(Find("lab_Recodetime")->Text().isEmpty());
    EXPECT_EQ(Main().recordElapsedMs.load(), 0);
    EXPECT_TRUE(PlaceholderShown());
    EXPECT_FALSE(application.usbRecording.load());

    // The file must be finalised and consistent even though the recording ended by losing its
    // camera, and it must hold at least the ten frames seen before.
    const AviCheck check = CheckAvi(path);
    EXPECT_TRUE(check.finalised && check.consistent) << check.problem;
    EXPECT_GE(test::FfprobeFrameCount(path), 10);
}

TEST_F(ViewerScenario, RecordsAWifiCameraByTheCheckBoxAndByOrvxCliSend) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());

    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(RecordBoxChecked());
    ASSERT_TRUE(PumpUntil([&] { return Main().camera.wifi.IsRecording(); }));
    // recordPath is read only once the recording runs; the path of the CLI's recording must differ
    // from it.
    const std::string byBox = WideToAnsi(Main().recordPath);
    ASSERT_TRUE(PicturesArrive(10));
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    EXPECT_FALSE(RecordBoxChecked());
    EXPECT_FALSE(Main().camera.wifi.IsRecording());
    EXPECT_GE(test::FfprobeFrameCount(byBox), 5);

    // Runs orvx-cli send with the given arguments and returns its exit code once the tool has
    // ended.
    auto send = [&](QStringList arguments) {
        QProcess cli;
        cli.start(QString::fromStdString(test::BuiltProgram("tools/cli/orvx-cli")),
                  QStringList{QStringLiteral("send")} + arguments);
        // The viewer answers on this thread: serve events while the tool waits.
        EXPECT_TRUE(PumpUntil([&] { return cli.state() == QProcess::NotRunning; }));
        return cli.exitCode();
    };
    PumpFor(5ms);  // two recordings never share a millisecond name
    ASSERT_EQ(send({QStringLiteral("record-start")}), 0);
    // Checked right after the tool returns, with no pumping: the viewer has already started the
    // recording by the time the tool ends.
    ASSERT_TRUE(Main().camera.wifi.IsRecording());
    const std::string bySend = WideToAnsi(Main().recordPath);
    EXPECT_NE(bySend, byBox);
    ASSERT_TRUE(PicturesArrive(10));
    // Zoom level 2 is stored in zoomLevel; the recording keeps running while the zoom changes.
    ASSERT_EQ(send({QStringLiteral("zoom"), QStringLiteral("2")}), 0);
    EXPECT_EQ(Main().zoomLevel.load(), 2);
    ASSERT_TRUE(PicturesArrive(2));  // zoomed pictures are drawn too
    ASSERT_EQ(send({QStringLiteral("record-stop")}), 0);
    EXPECT_FALSE(Main().camera.wifi.IsRecording());
    EXPECT_GE(test::FfprobeFrameCount(bySend), 5);
    // The show command must also succeed while the viewer runs.
    EXPECT_EQ(send({QStringLiteral("show")}), 0);
}

TEST_F(ViewerScenario, APictureTheDecoderRejectsLeavesThePreviousOneOnScreen) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    const uint64_t rejected = Main().Display().FramesRejected();
    // A short byte sequence the decoder must reject; it is passed as pointer and length in the
    // message's two parameters, the way WM_WIFI_FRAME carries a picture.
    const uint8_t truncated[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10,
                                 'J',  'F',  'I',  'F',  0xFF, 0xD9};
    Main().HandleMessage(WM_WIFI_FRAME, reinterpret_cast<uintptr_t>(truncated),
                         static_cast<intptr_t>(sizeof truncated));
    // Exactly one more rejection, while the previous picture stays on the display.
    EXPECT_EQ(Main().Display().FramesRejected(), rejected + 1);
    EXPECT_TRUE(Main().Display().HasPicture());
    EXPECT_TRUE(PicturesArrive()) << "the stream goes on after a bad picture";
}

TEST_F(ViewerScenario, TheSnapshotButtonWritesTheCamerasNextPicture) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_picture")));
    // Waits for both conditions: a .jpg exists in the picture folder and the camera no longer has
    // a snapshot pending.
    ASSERT_TRUE(PumpUntil([&] {
        return !test::FilesIn(PictureFolder(), ".jpg").empty() &&
               !Main().camera.wifi.IsSnapshotPending();
    }));
    const fs::path snapshot = test::FilesIn(PictureFolder(), ".jpg").front();
    std::ifstream file(snapshot, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    ASSERT_GT(bytes.size(), 4u);
    // The first two and the last two bytes must be the JPEG start-of-image and end-of-image
    // markers.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xD8);
    EXPECT_EQ(static_cast<uint8_t>(bytes[bytes.size() - 2]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes.back()), 0xD9);
}

// Closes the WiFi result box when it appears and tells what it said.
struct ResultBoxWatcher {
    // Both stay empty until a result box has been seen; the test waits for the caption to become
    // non-empty.
    QString caption, text;
    QTimer timer;
    ResultBoxWatcher() {
        // Every 20ms it scans the top-level windows for a visible QMessageBox named
        // wifi_result_box, records its title and text, then presses Ok to close it.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (box != nullptr && box->isVisible() &&
                    box->objectName() == QLatin1String("wifi_result_box")) {
                    caption = box->windowTitle();
                    text = box->text();
                    box->button(QMessageBox::Ok)->click();
                }
            }
        });
        timer.start(20);
    }
};

TEST_F(ViewerScenario, SendsTheWifiSettingsAndShowsTheResultInTheChosenLanguage) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    // Each row gives the language, whether the simulator still runs, and the expected caption and
    // start of the text.
    struct Case {
        int32_t language;
        bool cameraThere;
        const char16_t* caption;
        const char16_t* textStart;
    };
    // The rows without a camera come after those with one, because stopping the simulator is never
    // undone within the loop.
    const Case cases[] = {
        {1, true, u"tips", u"wifi name and wifi Passwd setting succeed"},
        {0, true, u"提示", u"wifi 名和wifi密码设置成功"},
        {1, false, u"Faile", u"wifi name and wifi Passwd setting faile"},
        {0, false, u"失败", u"wifi 名和wifi密码设置失败"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message()
                     << "language " << row.language << " camera " << row.cameraThere);
        if (!row.cameraThere) {
            simulator->Stop();
        }
        SettingsValues settings = Application::Instance().Settings();
        settings.language = row.language;
        settings.wifiName = u"ORVX1234";
        settings.wifiPassword = u"87654321";
        Application::Instance().SetSettings(settings);
        // A fresh watcher for each row, so a caption kept from the row before cannot end this
        // row's wait.
        ResultBoxWatcher watcher;
        // PostMessage only queues WM_APPLY_WIFI; the PumpUntil below delivers it.
        PostMessage(Main().Handle(), WM_APPLY_WIFI);
        ASSERT_TRUE(PumpUntil([&] { return !watcher.caption.isEmpty(); }));
        EXPECT_EQ(watcher.caption.toStdU16String(), row.caption);
        EXPECT_TRUE(watcher.text.startsWith(QString::fromStdU16String(row.textStart)))
            << watcher.text.toStdString();
        if (row.cameraThere) {
            // Only a running simulator can have received the name, so this check is skipped when
            // the camera is gone.
            EXPECT_EQ(simulator->WifiName(), "ORVX1234");
        }
    }
}

TEST_F(ViewerScenario, MaximiseAndRestoreSwapTheButtonImagesAndPlaceTheVideoArea) {
    StartViewer(LoopbackUrl(test::FreePort()));
    auto* button = Find<UiButton>("btn_max");
    QWidget* surface = Find<CWndUI>("WndMedia")->Surface();
    ASSERT_NE(surface, nullptr);
    // At the normal size the video area is 935 by 620 at x 0, y 80.
    EXPECT_EQ(surface->geometry(), QRect(0, 80, 935, 620));

    ASSERT_TRUE(Click(Main(), QStringLiteral("btn_max")));
    EXPECT_EQ(button->UserData(), QStringLiteral("1"));
    EXPECT_EQ(button->NormalImage(), QStringLiteral("restore_normal.png"));
    EXPECT_EQ(button->HotImage(), QStringLiteral("restore_hot.png"));
    EXPECT_TRUE(Main().isMaximized);
    const ScreenMetrics screen = PrimaryScreenMetrics();
    // Maximised, the area keeps its origin and takes the available screen less 65 in width and 80
    // in height: with 1920 by 1040 available it becomes 1855 by 960.
    EXPECT_EQ(surface->geometry(),
              QRect(0, 80, screen.availableWidth - 65, screen.availableHeight - 80));

    ASSERT_TRUE(Click(Main(), QStringLiteral("btn_max")));
    // UserData flips back to "0", and the images return to their cut-out form with source and dest
    // rectangles.
    EXPECT_EQ(button->UserData(), QStringLiteral("0"));
    EXPECT_EQ(button->NormalImage(),
              QStringLiteral("file='btn_max_normal.png' source='0,0,21,16' dest='4,12,25,28'"));
    EXPECT_EQ(button->HotImage(),
              QStringLiteral("file='btn_max_hot.png' source='0,0,21,16' dest='4,12,25,28'"));
    EXPECT_FALSE(Main().isMaximized);
    EXPECT_EQ(surface->geometry(), QRect(0, 80, 935, 620));
}

TEST_F(ViewerScenario, TheCloseButtonFinalisesAWifiRecordingAndEndsTheLoop) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    Main().HandleMessage(WM_RECORD_START, 0, 0);
    ASSERT_TRUE(Main().camera.wifi.IsRecording());
    const std::string path = WideToAnsi(Main().recordPath);
    ASSERT_TRUE(PicturesArrive(5));

    int exitCode = -1;
    // The click is queued with a zero delay, so it runs only once QApplication::exec has started
    // the loop it is meant to end.
    QTimer::singleShot(0, [&] { ASSERT_TRUE(Click(Main(), QStringLiteral("btn_close"))); });
    exitCode = QApplication::exec();  // the close button ends this loop
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(Main().camera.wifi.IsRecording());
    const AviCheck check = CheckAvi(path);
    // Closing must finalise the running recording before the loop ends.
    EXPECT_TRUE(check.finalised && check.consistent) << check.problem;
}

}  // namespace
}  // namespace orvx
