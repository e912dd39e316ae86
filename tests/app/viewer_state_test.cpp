// What the viewer shows is what is true: cameras that change under a running recording, WiFi
// streams that stall, drop or die while the camera still answers, and recordings that cannot
// start. Each case checks the controls and the file on disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>

#include "app/record_time.h"
#include "kit/container.h"
#include "media/avi_repair.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/status_texts.h"
#include "ui/pages/win_select_dev.h"
#include "viewer_scenario.h"

namespace orvx {
namespace {

using test::Click;
using test::LoopbackUrl;
using test::PumpFor;
using test::PumpUntil;
using test::StartSimulator;
using test::ViewerScenario;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Acts once on the next camera picker that opens: cancels it, or confirms the line `choose`.
class PickerUser {
public:
    // A negative choice means no line is selected; kCancel takes the Cancel button, since Act only
    // confirms when choose_ is zero or more.
    static constexpr int kCancel = -1;
    // Closes the picker with the Escape key instead of a button, so the tests can tell Escape
    // apart from Cancel.
    static constexpr int kEscape = -2;

    // The 50 ms timer fires only while the event loop runs, so the helper must exist before the
    // picker opens, for example before StartViewer or AddFakeCamera pumps events. The timer keeps
    // firing after the helper has acted; Act then returns at once.
    explicit PickerUser(int choose) : choose_(choose) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Act(); });
        timer_.start(50);
    }
    bool Acted() const { return acted_; }
    QStringList Lines() const { return lines_; }

private:
    // Looks for a visible picker among the top-level widgets on each tick. It returns without
    // acting while the list is missing or empty, so a picker that is still filling is tried again
    // on the next tick.
    void Act() {
        if (acted_) {
            return;
        }
        // Only the first visible picker found is handled on a tick, because every path inside the
        // loop returns.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window->objectName() != WinSelectDev::kClassName) {
                continue;
            }
            auto* list = window->findChild<UiList*>(QStringLiteral("DevList"));
            // An empty DevList is treated like a missing one, which leaves acted_ false so the
            // next tick looks again.
            if (list == nullptr || list->Count() == 0) {
                return;  // not filled yet
            }
            // The lines are appended on every tick that reaches a filled list. Lines() therefore
            // reflects what the picker offered when it was handled.
            for (int i = 0; i < list->Count(); ++i) {
                lines_ << list->ItemAt(i)->Text();
            }
            // acted_ is set before the key is sent, so any later tick stops at the early return.
            if (choose_ == kEscape) {
                acted_ = true;
                QTest::keyClick(window, Qt::Key_Escape);
                return;
            }
            // A line is selected only for a real index. For example, PickerUser(1) selects the
            // second line and then clicks OK.
            if (choose_ >= 0) {
                list->SelectItem(choose_, false, true);
            }
            // Example: choose_ 0 or more gives btn_dev_ok; kCancel (-1) gives btn_dev_cancel.
            // kEscape never gets here.
            const QString button =
                choose_ >= 0 ? QStringLiteral("btn_dev_ok") : QStringLiteral("btn_dev_cancel");
            // acted_ is set only once the button is found, so a picker without its buttons yet is
            // retried on the next tick.
            if (auto* control = window->findChild<QWidget*>(button)) {
                acted_ = true;
                QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier,
                                  control->rect().center());
            }
            return;
        }
    }

    // A line index, kCancel or kEscape.
    int choose_;
    // Becomes true once and never goes back to false; it guards against acting on a second picker.
    bool acted_ = false;
    // Texts of the list lines read from the picker.
    QStringList lines_;
    // Owned by the helper, so destroying the helper at the end of a block also stops it from
    // acting on pickers that open later.
    QTimer timer_;
};

// The result of one orvx-cli run; exitCode stays -1 unless a result is filled in.
struct CliRun {
    int exitCode = -1;
    QString output;
};

// orvx-cli as a separate program; the viewer answers on this thread meanwhile.
CliRun RunCli(const QStringList& arguments) {
    // A local process; it goes out of scope when this function returns.
    QProcess cli;
    // Stdout and stderr go into one channel, so output holds the whole message the tests compare,
    // whichever stream it was written to.
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QString::fromStdString(test::BuiltProgram("tools/cli/orvx-cli")), arguments);
    // The wait pumps the event loop instead of blocking. A blocking wait would keep the viewer
    // from answering the command on this same thread.
    EXPECT_TRUE(PumpUntil([&] { return cli.state() == QProcess::NotRunning; }));
    // Everything is read only after the process has stopped, so output holds all it wrote.
    return {cli.exitCode(), QString::fromUtf8(cli.readAll())};
}

// Test helpers that read recording state, notices and controls from the main window that
// ViewerScenario starts.
class ViewerState : public ViewerScenario {
protected:
    // Asks for the USB recording state only when the source is USB. Every other kind, including
    // SourceKind::None, reads the WiFi state.
    RecordingStatus Recording() {
        return Main().camera.RecordingState(Main().Kind() == SourceKind::Usb ? SourceKind::Usb
                                                                             : SourceKind::Wifi);
    }
    uint64_t FramesRecorded() { return Recording().framesWritten; }
    // The count is relative to the frames already written. For example, with 12 frames written and
    // more = 5, it pumps until 17 frames are written, so a recording already under way can be
    // checked.
    bool FramesGrow(uint64_t more) {
        const uint64_t from = FramesRecorded();
        return PumpUntil([&] { return FramesRecorded() >= from + more; });
    }
    QString Notice() { return Main().Notice().LastText(); }
    // The window as it looks now, into $ORVX_SCREENSHOT_DIR/<name>.png when that is set.
    void Screenshot(const char* name) {
        // Screenshots are optional: they are written only when the variable is set and not empty.
        const char* folder = std::getenv("ORVX_SCREENSHOT_DIR");
        if (folder != nullptr && *folder != '\0') {
            Main().Widget()->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') +
                                         QLatin1String(name) + QStringLiteral(".png"));
        }
    }
    // This label is expected to be empty whenever nothing records (see ExpectNotRecording).
    QString TimeLabel() { return Find("lab_Recodetime")->Text(); }
    // A finished file must have a finalised, consistent index and at least atLeast frames. Its
    // index count must also match ffprobe's independent frame count.
    void ExpectFinishedRecording(const std::string& path, uint32_t atLeast) {
        const AviCheck check = CheckAvi(path);
        EXPECT_TRUE(check.finalised && check.consistent) << path << ": " << check.problem;
        EXPECT_GE(check.frames, atLeast) << path;
        EXPECT_EQ(test::FfprobeFrameCount(path), static_cast<int>(check.frames)) << path;
    }
    // Checks that three separate views agree nothing records: the window's recording state, the
    // record box and an empty time label.
    void ExpectNotRecording() {
        EXPECT_FALSE(Main().RecordingShown());
        EXPECT_FALSE(RecordBoxChecked());
        EXPECT_TRUE(TimeLabel().isEmpty()) << TimeLabel().toStdString();
    }
};

TEST(PickerLabels, TellCamerasWithTheSameNameApart) {
    // Each case pairs a device map with the labels the picker is expected to show, in order.
    const struct {
        const char* what;
        DeviceMap devices;
        std::vector<std::u16string> expected;
    } cases[] = {
        {"distinct names stay as they are",
         {{0, {u"Endoscope", u"/dev/video0"}}, {1, {u"Webcam", u"/dev/video2"}}},
         {u"Endoscope", u"Webcam"}},
        {"namesakes get their device path",
         {{0, {u"Endoscope", u"/dev/video0"}},
          {1, {u"Webcam", u"/dev/video2"}},
          {2, {u"Endoscope", u"/dev/video4"}}},
         {u"Endoscope (/dev/video0)", u"Webcam", u"Endoscope (/dev/video4)"}},
        {"namesakes without telling paths get numbers",
         {{0, {u"Endoscope", u""}}, {1, {u"Endoscope", u""}}},
         {u"Endoscope (1)", u"Endoscope (2)"}},
    };
    for (const auto& c : cases) {
        // Adds the case's description to any failure inside the loop.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PickerLabels(c.devices), c.expected);
    }
}

TEST_F(ViewerState, AHotPluggedCameraWhosePickerIsCancelledLeavesTheRunningCameraAsItWas) {
    // One camera at start, so no picker is expected before the viewer runs it.
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    StartViewer(LoopbackUrl(test::FreePort()));
    ASSERT_EQ(Main().Kind(), SourceKind::Usb);
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(RecordBoxChecked());
    ASSERT_TRUE(FramesGrow(5));
    // The path is captured while recording, so the file can still be checked after the recording
    // stops.
    const std::string path = WideToAnsi(Main().recordPath);

    // Created before the second camera is plugged in, so its timer is already polling when the
    // hot-plug picker opens.
    PickerUser user(PickerUser::kCancel);
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(2)));
    ASSERT_TRUE(PumpUntil([&] { return user.Acted(); }));
    // Gives the viewer time to act on the cancel before the state is checked.
    PumpFor(300ms);

    EXPECT_EQ(Main().Kind(), SourceKind::Usb);
    EXPECT_TRUE(Main().camera.usb.running());
    EXPECT_TRUE(Main().RecordingShown());
    EXPECT_TRUE(RecordBoxChecked());
    EXPECT_TRUE(PicturesArrive());
    EXPECT_TRUE(FramesGrow(5)) << "the recording goes on";

    // Snapshots and the other programs' stop still reach the camera.
    // The file is on disk before its notice reaches the window; wait for the notice so the
    // video's notice cannot be overtaken by it.
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_picture")));
    // The picture notice must appear before the CLI stop runs.
    EXPECT_TRUE(PumpUntil([&] { return Notice().startsWith(QStringLiteral("Picture saved: ")); }))
        << Notice().toStdString();
    // The USB snapshot is counted among the .bmp files; the WiFi snapshot test below looks for
    // .jpg files.
    EXPECT_EQ(test::FilesIn(PictureFolder(), ".bmp").size(), 1u);
    // Stops the recording from another process while the picker helper is gone, checking that the
    // camera still takes outside commands.
    const CliRun stop = RunCli({QStringLiteral("send"), QStringLiteral("record-stop")});
    EXPECT_EQ(stop.exitCode, 0) << stop.output.toStdString();
    ExpectNotRecording();
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("Video saved: "))) << Notice().toStdString();
    // At least 10: five frames before the picker and five after it.
    ExpectFinishedRecording(path, 10);
}

TEST_F(ViewerState, EscapeOnAHotPlugPickerIsACancelForTheRunningCamera) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(2)));
    {
        PickerUser first(0);
        StartViewer(LoopbackUrl(test::FreePort()));
        ASSERT_TRUE(first.Acted());
    }
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Usb; }));
    const std::u16string running = Main().camera.usb.devices.at(0).devicePath;
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(FramesGrow(5));

    // Created before the third camera is plugged in, so it is polling when that picker opens.
    PickerUser escape(PickerUser::kEscape);
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(3)));
    ASSERT_TRUE(PumpUntil([&] { return escape.Acted(); }));
    PumpFor(300ms);
    EXPECT_TRUE(Main().RecordingShown());
    // The selected device must still have the same path as before Escape.
    EXPECT_EQ(Main().camera.usb.devices.at(Main().camera.selectedDevice).devicePath, running);
    EXPECT_TRUE(FramesGrow(5)) << "the recording goes on";
}

TEST_F(ViewerState, ChoosingAnotherCameraEndsTheRecordingBeforeTheSwitch) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    StartViewer(LoopbackUrl(test::FreePort()));
    ASSERT_TRUE(PicturesArrive());
    const std::u16string firstCamera = Main().camera.usb.devices.at(0).devicePath;
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(FramesGrow(5));
    const std::string path = WideToAnsi(Main().recordPath);

    // Confirms the second line of the hot-plug picker; the test then expects a device other than
    // firstCamera.
    PickerUser user(1);
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(2)));
    ASSERT_TRUE(PumpUntil([&] { return user.Acted(); }));
    // Waits for the recording to end, which must happen before the switch completes.
    ASSERT_TRUE(PumpUntil([&] { return !Main().RecordingShown(); }));

    ExpectNotRecording();
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("The camera changed")))
        << Notice().toStdString();
    // The notice names the file that was closed, so the user learns where the cut-off recording
    // went.
    EXPECT_TRUE(Notice().contains(QString::fromStdString(path))) << Notice().toStdString();
    ExpectFinishedRecording(path, 5);
    EXPECT_EQ(Main().Kind(), SourceKind::Usb);
    EXPECT_NE(Main().camera.usb.devices.at(Main().camera.selectedDevice).devicePath, firstCamera);
    EXPECT_TRUE(PicturesArrive());
}

// After a cancel at start there is no source, and btn_playbk doubles as the way to open the picker
// again.
TEST_F(ViewerState, AfterCancellingThePickerAtStartThePlaceholderOffersItAgain) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(2)));
    {
        PickerUser cancel(PickerUser::kCancel);
        StartViewer(LoopbackUrl(test::FreePort()));
        ASSERT_TRUE(cancel.Acted());
    }
    // Cancelling leaves no camera running at all.
    ASSERT_EQ(Main().Kind(), SourceKind::None);
    ASSERT_TRUE(PlaceholderShown());
    EXPECT_EQ(Find("btn_playbk")->Text(), QStringLiteral("Choose camera"));
    Screenshot("choose_camera");

    // Created before the click, so it is polling when the picker opens.
    PickerUser choose(0);
    ASSERT_TRUE(Click(Main(), QStringLiteral("btn_playbk")));
    ASSERT_TRUE(PumpUntil([&] { return choose.Acted() && Main().Kind() == SourceKind::Usb; }));
    EXPECT_TRUE(PicturesArrive());
    EXPECT_FALSE(PlaceholderShown());
}

TEST_F(ViewerState, TheRecordButtonWithoutACameraSaysWhyOnce) {
    // One row for each reason the record box can refuse: no camera, or several cameras with none
    // chosen.
    const struct {
        int cameras;
        const char* notice;
    } rows[] = {
        {0, "Cannot record: no camera is connected"},
        {2, "Cannot record: two or more cameras are connected and none was chosen"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.notice);
        // Tears down the previous row's viewer before the cameras change, so each row starts from
        // a fresh viewer.
        session_.reset();
        RemoveAllFakeCameras();
        for (int i = 1; i <= row.cameras; ++i) {
            ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(i)));
        }
        {
            // With no camera no picker opens and this helper never acts, so Acted is not asserted.
            // With two cameras it cancels the start-up picker.
            PickerUser cancel(PickerUser::kCancel);
            StartViewer(LoopbackUrl(test::FreePort()));
        }
        ASSERT_EQ(Main().Kind(), SourceKind::None);
        ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
        ExpectNotRecording();
        // The last notice must equal the reason exactly.
        EXPECT_EQ(Notice(), QString::fromUtf8(row.notice));
    }
}

TEST_F(ViewerState, AWifiCameraLostDuringARecordingFinalisesTheFileAtOnce) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(RecordBoxChecked());
    // Waits for further pictures so the file has frames before the camera goes away.
    ASSERT_TRUE(PicturesArrive(10));
    const std::string path = WideToAnsi(Main().recordPath);

    // Stopping the simulator makes the camera unreachable in the middle of the recording.
    simulator->Stop();
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::None; }));
    ExpectNotRecording();
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("The camera was lost")))
        << Notice().toStdString();
    // The WiFi side must also have stopped recording, not only the window.
    EXPECT_FALSE(Main().camera.wifi.IsRecording());
    ExpectFinishedRecording(path, 5);
}

TEST_F(ViewerState, AStalledStreamIsRestartedAndTheRecordingGoesOnInItsFile) {
    camsim::SimulatorOptions options;
    options.stallAfter = 40;  // every stream connection stalls after 40 pictures
    auto simulator = StartSimulator(0, options);
    ViewerOptions viewer;
    // A short stall limit makes the viewer notice the stall soon after the 40th picture.
    viewer.streamStallLimit = 600ms;
    StartViewer(simulator->Url(), viewer);
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    const std::string path = WideToAnsi(Main().recordPath);

    bool reconnectingShown = false;
    // The status is sampled on every poll, because "Reconnecting…" shows only between a stall and
    // the next picture. It would already be gone once two restarts have happened.
    ASSERT_TRUE(PumpUntil([&] {
        reconnectingShown |= Main().Display().StatusText() == QStringLiteral("Reconnecting…");
        return Main().StreamRestarts() >= 2;
    }));
    EXPECT_TRUE(reconnectingShown);
    EXPECT_TRUE(PicturesArrive()) << "the picture comes back after the restart";
    EXPECT_TRUE(Main().Display().StatusText().isEmpty());
    EXPECT_EQ(Main().Kind(), SourceKind::Wifi);
    // Restarts that bring pictures back must not count as a lost camera.
    EXPECT_EQ(Main().StreamLosses(), 0u);
    EXPECT_TRUE(Main().RecordingShown());
    // Both restarts must keep writing into the one file rather than opening new ones.
    EXPECT_EQ(Recording().files.size(), 1u);

    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ExpectNotRecording();
    // With at most 40 pictures per connection, 60 frames can only come from two or more
    // connections.
    ExpectFinishedRecording(path, 60);  // pictures of more than one stream in one file
}

TEST_F(ViewerState, ADroppedStreamComesBack) {
    camsim::SimulatorOptions options;
    // Each stream connection is dropped after 30 pictures, so the viewer must reconnect on its
    // own.
    options.dropAfter = 30;
    auto simulator = StartSimulator(0, options);
    ViewerOptions viewer;
    viewer.streamStallLimit = 600ms;
    StartViewer(simulator->Url(), viewer);
    // Waits for at least one restart, then checks that the picture returns on the WiFi source.
    ASSERT_TRUE(PumpUntil([&] { return Main().StreamRestarts() >= 1; }));
    EXPECT_TRUE(PicturesArrive());
    EXPECT_EQ(Main().Kind(), SourceKind::Wifi);
}

TEST_F(ViewerState, AStreamThatNeverBringsAPictureCountsAsALostCamera) {
    camsim::SimulatorOptions options;
    options.stallAfter = 0;  // getInfo answers, the stream never sends a picture
    auto simulator = StartSimulator(0, options);
    ViewerOptions viewer;
    // The stall limit is shorter here, so the restarts and then the loss come quickly.
    viewer.streamStallLimit = 400ms;
    StartViewer(simulator->Url(), viewer);
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Wifi; }));
    ASSERT_TRUE(PumpUntil([&] { return Main().StreamRestarts() >= 1; }));
    // After the first restart the display shows the reconnecting status, not a picture.
    EXPECT_EQ(Main().Display().StatusText(), QStringLiteral("Reconnecting…"));
    Screenshot("reconnecting");
    EXPECT_FALSE(Main().Display().HasPicture());
    ASSERT_TRUE(PumpUntil([&] { return Main().StreamLosses() >= 1; }));
    // A loss is counted only after at least three restarts have failed.
    EXPECT_GE(Main().StreamRestarts(), 3u);
}

TEST_F(ViewerState, ACameraCountedLostForItsSilentStreamComesBackWhenItSendsPicturesAgain) {
    camsim::SimulatorOptions options;
    // The first stream and its three restarts bring nothing while getInfo answers; the stream
    // after the loss works.
    options.silentStreams = 4;
    auto simulator = StartSimulator(0, options);
    ViewerOptions viewer;
    viewer.streamStallLimit = 400ms;
    StartViewer(simulator->Url(), viewer);
    // The camera must first be counted lost; it then has to be taken up again while it still
    // answers.
    ASSERT_TRUE(PumpUntil([&] { return Main().StreamLosses() >= 1; }));
    EXPECT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Wifi; }))
        << "the camera that answers is taken up again";
    EXPECT_TRUE(PicturesArrive()) << "the live picture returns";
    EXPECT_FALSE(PlaceholderShown());
}

TEST_F(ViewerState, ARecordingThatCannotStartLeavesTheBoxClearAndSaysWhy) {
    // The video folder's parent is a plain file: nothing can be created below it.
    fs::create_directories(folder_);
    // Creates a plain file named "blocked", so no folder can be created below it.
    std::ofstream(folder_ / "blocked") << "x";
    SettingsValues settings = Application::Instance().Settings();
    // The video folder sits below that plain file, so creating it fails with the system error
    // checked below.
    settings.videoFolder = AnsiToWide((folder_ / "blocked" / "video").string());
    Application::Instance().SetSettings(settings);
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());

    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ExpectNotRecording();
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("Cannot record: cannot create the folder ")))
        << Notice().toStdString();
    // The notice ends with the system's own error text for a path part that is not a folder.
    EXPECT_TRUE(Notice().endsWith(QStringLiteral("Not a directory"))) << Notice().toStdString();
    Screenshot("cannot_record_notice");

    // The same failure reached through orvx-cli must give exit code 1 and name the reason.
    const CliRun start = RunCli({QStringLiteral("send"), QStringLiteral("record-start")});
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_TRUE(start.output.startsWith(
        QStringLiteral("orvx-cli: the viewer could not start the recording: cannot create")))
        << start.output.toStdString();
    ExpectNotRecording();
    // Neither the window nor the WiFi camera may be left recording after the failed start.
    EXPECT_FALSE(Main().camera.wifi.IsRecording());
}

TEST_F(ViewerState, RecordingsStartedAndStoppedByAnotherProgramShowInTheWindow) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());

    const CliRun start = RunCli({QStringLiteral("send"), QStringLiteral("record-start")});
    ASSERT_EQ(start.exitCode, 0) << start.output.toStdString();
    // A recording started from outside must show in the window as if the box had been clicked.
    EXPECT_TRUE(Main().RecordingShown());
    EXPECT_TRUE(RecordBoxChecked());
    // Waits until the time label shows and at least 300 ms have been counted, which shows the
    // window's recording clock is running.
    ASSERT_TRUE(PumpUntil([&] { return !TimeLabel().isEmpty() && Main().recordElapsedMs >= 300; }));
    const std::string path = WideToAnsi(Main().recordPath);
    ASSERT_TRUE(PicturesArrive(10));

    // The box now stops what the other program started.
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ExpectNotRecording();
    // The notice must be exactly "Video saved: " followed by the file's path.
    EXPECT_EQ(Notice(), QStringLiteral("Video saved: ") + QString::fromStdString(path));
    ExpectFinishedRecording(path, 5);

    const CliRun stop = RunCli({QStringLiteral("send"), QStringLiteral("record-stop")});
    // A second stop while nothing records must still succeed with exit code 0.
    EXPECT_EQ(stop.exitCode, 0) << "stopping when nothing records leaves nothing recording";
    ExpectNotRecording();
}

// A notice shown on the settings page stays clear of its Return and Confirm buttons, and the
// path it names has one slash after a folder stored with its trailing slash.
TEST_F(ViewerState, ANoticeOnTheSettingsPageLeavesItsButtonsClearAndNamesThePathOnce) {
    SettingsValues settings = Application::Instance().Settings();
    // The folder is stored with a trailing slash; the notice must still join it to the file name
    // with a single slash.
    settings.videoFolder = AnsiToWide(VideoFolder().string() + "/");
    Application::Instance().SetSettings(settings);
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(FramesGrow(5));
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_cfg")));
    // Tab index 1 of tab_main is the page opened by opt_cfg.
    ASSERT_EQ(Find<UiTabLayout>("tab_main")->CurSel(), 1);

    const CliRun stop = RunCli({QStringLiteral("send"), QStringLiteral("record-stop")});
    ASSERT_EQ(stop.exitCode, 0) << stop.output.toStdString();
    ExpectNotRecording();
    // The folder path with one slash must be followed directly by the file name.
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("Video saved: ") +
                                    QString::fromStdString(VideoFolder().string()) + "/2"))
        << Notice().toStdString();
    EXPECT_FALSE(Notice().contains(QStringLiteral("//"))) << Notice().toStdString();
    auto* banner = Main().Widget()->findChild<QWidget*>(QStringLiteral("lab_notice"));
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(banner->isVisible());
    for (const char* name : {"btn_cfg_back", "btn_cfg_ok"}) {
        SCOPED_TRACE(name);
        QWidget* button = Find(name);
        ASSERT_TRUE(button != nullptr && button->isVisible());
        // Maps the button's top-left corner into main-window coordinates, so its area can be
        // compared with the banner's geometry.
        const QRect buttonArea(button->mapTo(Main().Widget(), QPoint(0, 0)), button->size());
        EXPECT_FALSE(banner->geometry().intersects(buttonArea));
    }
    Screenshot("notice_on_settings_page");
}

TEST_F(ViewerState, WithoutACameraTheRecordCommandFailsWithItsReason) {
    StartViewer(LoopbackUrl(test::FreePort()));
    const CliRun start = RunCli({QStringLiteral("send"), QStringLiteral("record-start")});
    EXPECT_EQ(start.exitCode, 1);
    // The whole output is compared, including the trailing newline.
    EXPECT_EQ(start.output,
              QStringLiteral("orvx-cli: the viewer could not start the recording: cannot record: "
                             "no camera is connected\n"));
    ExpectNotRecording();
}

// A small tmpfs as the video folder, unmounted at the end; skipped where mounting is not
// allowed.
class SmallFileSystem {
public:
    // Runs mount through the shell and discards its error output. mounted_ is true only when the
    // command exits with 0, which usually needs privileges the test may lack.
    SmallFileSystem(const fs::path& where, const char* size) : where_(where) {
        fs::create_directories(where);
        const std::string command = "mount -t tmpfs -o size=" + std::string(size) + " orvx-test " +
                                    where.string() + " 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    // Unmounts only what this object mounted; the result of umount is ignored.
    ~SmallFileSystem() {
        if (mounted_) {
            const std::string command = "umount " + where_.string();
            (void)std::system(command.c_str());
        }
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path where_;
    bool mounted_ = false;
};

TEST_F(ViewerState, ARecordingStoppedByAFullDiskClearsTheBoxAndSaysHowMuchWasSaved) {
    // A 600k tmpfs over the video folder makes the recording run out of space quickly.
    SmallFileSystem disk(VideoFolder(), "600k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    camsim::SimulatorOptions options;
    options.unpaced = true;
    auto simulator = StartSimulator(0, options);
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_video")));
    ASSERT_TRUE(Main().RecordingShown());
    const std::string path = WideToAnsi(Main().recordPath);

    // Nothing stops the recording from the test; it must end by itself when a write fails.
    ASSERT_TRUE(PumpUntil([&] { return !Main().RecordingShown(); }));
    ExpectNotRecording();
    EXPECT_TRUE(Notice().startsWith(QStringLiteral("Recording stopped: cannot write")))
        << Notice().toStdString();
    EXPECT_TRUE(Notice().contains(QStringLiteral("No space left on device")))
        << Notice().toStdString();
    const AviCheck check = CheckAvi(path);
    EXPECT_GT(check.frames, 0u);
    // The frame count in the notice must match the frames the file's check counts, and ffprobe
    // below must agree with both.
    EXPECT_TRUE(Notice().contains(QStringLiteral(" %1 frames were saved in ").arg(check.frames)))
        << Notice().toStdString() << " / " << check.frames;
    EXPECT_EQ(test::FfprobeFrameCount(path), static_cast<int>(check.frames));
    Screenshot("disk_full_notice");
}

TEST_F(ViewerState, ASnapshotSaysWhereThePictureWentOrWhyNoneWasSaved) {
    auto simulator = StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_picture")));
    ASSERT_TRUE(PumpUntil([&] { return Notice().startsWith(QStringLiteral("Picture saved: ")); }))
        << Notice().toStdString();
    // The WiFi snapshot is found among the .jpg files, and exactly one must exist.
    const std::vector<fs::path> pictures = test::FilesIn(PictureFolder(), ".jpg");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(Notice(), QStringLiteral("Picture saved: ") + QString::fromStdString(pictures[0]));

    // Blocks the picture folder the same way as the video folder above: its parent is a plain
    // file.
    std::ofstream(folder_ / "blocked") << "x";
    SettingsValues settings = Application::Instance().Settings();
    settings.pictureFolder = AnsiToWide((folder_ / "blocked" / "picture").string());
    Application::Instance().SetSettings(settings);
    // The second snapshot must say why nothing was saved instead of claiming a path.
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_picture")));
    EXPECT_TRUE(
        Notice().startsWith(QStringLiteral("Cannot save the picture: cannot create the folder")))
        << Notice().toStdString();
}

TEST_F(ViewerState, AResizeByTheWindowManagerLaysTheVideoAreaOutToTheWindow) {
    StartViewer(LoopbackUrl(test::FreePort()));
    // The video surface inside WndMedia, whose geometry is checked after each size change.
    QWidget* surface = Find<CWndUI>("WndMedia")->Surface();
    ASSERT_NE(surface, nullptr);
    Main().Widget()->resize(1200, 800);
    ASSERT_TRUE(PumpUntil([&] { return Main().Widget()->size() == QSize(1200, 800); }));
    // The margins are worked out from the numbers: 1200 − 65 = 1135 wide and 800 − 80 = 720 high,
    // placed at y 80.
    EXPECT_EQ(surface->geometry(), QRect(0, 80, 1135, 720));
    // A restore that leaves the window at the size the window manager gave it, with no resize
    // after it (a Wayland compositor after full screen): the video area fits that size.
    Find("btn_max")->SetUserData(QStringLiteral("1"));
    ASSERT_TRUE(Click(Main(), QStringLiteral("btn_max")));
    EXPECT_FALSE(Main().isMaximized);
    // The restore leaves the size the window manager gave, and the video area must still fit it.
    EXPECT_EQ(Main().Widget()->size(), QSize(1200, 800));
    EXPECT_EQ(surface->geometry(), QRect(0, 80, 1135, 720));
    Main().Widget()->resize(1000, 700);
    ASSERT_TRUE(PumpUntil([&] { return Main().Widget()->size() == QSize(1000, 700); }));
    // The same margins at 1000×700 give 935×620, which shows the layout follows the window rather
    // than keeping a fixed size.
    EXPECT_EQ(surface->geometry(), QRect(0, 80, 935, 620));
}

}  // namespace
}  // namespace orvx
