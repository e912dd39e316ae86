// The snapshot button on the USB camera, end to end: the emulated camera's button pressed while
// another window has the focus, the setting that makes it record, the desktop's camera key, a
// button node the user may not open, and the camera pulled while its button is watched.
#include <QWidget>
#include <QtTest/QTest>

#include "capture/usb/camera_button.h"
#include "tests/app/camera_button_scenario.h"

namespace orvx::test {
namespace {

using CameraButton = CameraButtonScenario;

// Another window of the program takes the focus, as the user's hands go to the probe.
class OtherWindow {
public:
    OtherWindow() {
        widget_.resize(200, 100);
        widget_.show();
        widget_.activateWindow();
    }
    bool Active() {
        return PumpUntil([&] { return widget_.isActiveWindow(); });
    }

private:
    QWidget widget_;
};

TEST_F(CameraButton, APressTakesAPictureWhileAnotherWindowHasTheFocus) {
    StartOnCamera();
    ASSERT_TRUE(PumpUntil([&] {
        return Main().CameraButton().state() == CameraButtonWatch::State::Watching;
    })) << "the button of the running camera is watched";
    EXPECT_EQ(Main().CameraButton().node(), ButtonEmulator::Get().ButtonNode());
    // The desktop reads the button too; the viewer's grab keeps the presses from it, so a
    // focused window never gets the same press again as the camera key.
    EXPECT_TRUE(Main().CameraButton().grabbed());
    const int desktop = open(ButtonEmulator::Get().ButtonNode().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(desktop, 0);
    OtherWindow other;
    ASSERT_TRUE(other.Active());
    ASSERT_FALSE(Main().Widget()->isActiveWindow());

    ASSERT_TRUE(Press());
    EXPECT_TRUE(PumpUntil([&] { return FilesIn(PictureFolder(), ".bmp").size() == 1; }))
        << "one press, one picture";
    EXPECT_FALSE(Main().RecordingShown());
    EXPECT_EQ(ReadButtonPresses(desktop).presses, 0) << "the press reached the viewer alone";
    close(desktop);
    ASSERT_TRUE(Press());
    EXPECT_TRUE(PumpUntil([&] { return FilesIn(PictureFolder(), ".bmp").size() == 2; }))
        << "presses seen: " << Main().CameraButton().presses()
        << ", last snapshot: " << Main().camera.LastSnapshot().sequence;
}

TEST_F(CameraButton, TheRecordSettingStartsAndStopsARecordingAndIsKept) {
    StartOnCamera();
    Main().SetButtonAction(CameraButtonAction::Record);
    std::string problem;
    EXPECT_EQ(ReadCameraButtonAction(ButtonSettingFile().string(), &problem),
              CameraButtonAction::Record)
        << "the choice is stored: " << problem;
    OtherWindow other;
    ASSERT_TRUE(other.Active());

    ASSERT_TRUE(Press());
    ASSERT_TRUE(PumpUntil([&] { return Main().RecordingShown(); })) << "the press starts it";
    EXPECT_TRUE(RecordBoxChecked());
    ASSERT_TRUE(PumpUntil(
        [&] { return Main().camera.RecordingState(SourceKind::Usb).framesWritten >= 5; }));
    ASSERT_TRUE(Press());
    ASSERT_TRUE(PumpUntil([&] { return !Main().RecordingShown(); })) << "the next one ends it";
    EXPECT_FALSE(RecordBoxChecked());
    const std::vector<fs::path> videos = FilesIn(VideoFolder(), ".avi");
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_GE(FfprobeFrameCount(videos.front().string()), 5);
    EXPECT_TRUE(FilesIn(PictureFolder(), ".bmp").empty()) << "no picture in record mode";
}

TEST_F(CameraButton, TheSettingsPageShowsAndStoresWhatTheButtonDoes) {
    std::ofstream(ButtonSettingFile()) << "record\n";
    StartOnCamera();
    EXPECT_EQ(Main().ButtonAction(), CameraButtonAction::Record) << "read at start";
    auto* box = Find<UiOption>("chk_button_record");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(Click(Main(), QStringLiteral("opt_cfg")));
    ASSERT_TRUE(PumpUntil([&] { return box->IsVisible(); }));
    EXPECT_TRUE(box->IsSelected());
    ASSERT_TRUE(Click(Main(), QStringLiteral("chk_button_record")));
    EXPECT_FALSE(box->IsSelected());
    ASSERT_TRUE(Click(Main(), QStringLiteral("btn_cfg_ok")));
    ASSERT_TRUE(PumpUntil([&] { return Main().ButtonAction() == CameraButtonAction::Snapshot; }));
    std::string problem;
    EXPECT_EQ(ReadCameraButtonAction(ButtonSettingFile().string(), &problem),
              CameraButtonAction::Snapshot);
    EXPECT_EQ(problem, "");
}

TEST_F(CameraButton, TheDesktopsCameraKeyDoesWhatTheButtonDoesWhenTheWindowHasTheFocus) {
    StartOnCamera();
    Main().Widget()->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return Main().Widget()->isActiveWindow(); }));
    // With its text given: QTest has no character for the camera key.
    QTest::sendKeyEvent(QTest::Click, Main().Widget(), Qt::Key_Camera, QString(), Qt::NoModifier);
    EXPECT_TRUE(PumpUntil([&] { return FilesIn(PictureFolder(), ".bmp").size() == 1; }));
}

TEST_F(CameraButton, AButtonTheUserMayNotOpenIsExplainedOnceAndThePictureStillRuns) {
    ASSERT_TRUE(ButtonEmulator::Get().Play("button-denied"));
    const std::string hint =
        "the camera's button (" + ButtonEmulator::Get().ButtonNode() + ") cannot be read";
    {
        StderrCapture errors;
        StartOnCamera();
        ASSERT_TRUE(PumpUntil(
            [&] { return Main().CameraButton().state() == CameraButtonWatch::State::NoAccess; }));
        const std::string text = errors.Text();
        EXPECT_EQ(Occurrences(text, hint), 1u) << text;
        EXPECT_NE(text.find("70-orvx-camera-button.rules"), std::string::npos) << text;
    }
    {
        // A watch that meets the same refusal again (the camera chosen anew) says no more.
        StderrCapture errors;
        CameraButtonWatch watch([] {});
        EXPECT_EQ(watch.Watch(kButtonCameraNode), CameraButtonWatch::State::NoAccess);
        EXPECT_EQ(watch.Watch(kButtonCameraNode), CameraButtonWatch::State::NoAccess);
        const std::string text = errors.Text();
        EXPECT_EQ(Occurrences(text, hint), 1u) << text;
    }
    EXPECT_TRUE(PicturesArrive()) << "the camera runs on without its button";
}

TEST_F(CameraButton, ACameraPulledWhileItsButtonIsWatchedEndsTheWatch) {
    StartOnCamera();
    ASSERT_TRUE(PumpUntil(
        [&] { return Main().CameraButton().state() == CameraButtonWatch::State::Watching; }));
    ASSERT_TRUE(ButtonEmulator::Get().Play("unplug"));
    EXPECT_TRUE(PumpUntil([&] {
        return Main().CameraButton().state() == CameraButtonWatch::State::Idle &&
               PlaceholderShown();
    })) << "the watch ends with the camera, nothing hangs";
}

}  // namespace
}  // namespace orvx::test
