// Turning and mirroring the live picture in the real main window (offscreen) with the camera
// simulator: the buttons found by name and the keys turn what the surface shows (checked on a
// screenshot of it, saved for a look), a recording made meanwhile holds the turned size, and
// the orientation comes back for that camera after a restart of the viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <iterator>
#include <map>

#include "app/core/camera_orientation_file.h"
#include "media/orientation.h"
#include "viewer_scenario.h"
#include "viewer_test_support.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;

// The simulator's picture darkens toward its top: the mean red of its dark squares grows with
// the row. So the shown picture's darker edge says where its top went.
enum class Edge { Top, Right, Bottom, Left };

double MeanRed(const QImage& image, const QRect& area) {
    double total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            total += qRed(image.pixel(x, y));
    }
    return total / double(area.width() * area.height());
}

Edge DarkestEdge(const QImage& shot) {
    const int w = shot.width();
    const int h = shot.height();
    const double top = MeanRed(shot, QRect(0, 0, w, h / 4));
    const double bottom = MeanRed(shot, QRect(0, h - h / 4, w, h / 4));
    const double left = MeanRed(shot, QRect(0, 0, w / 4, h));
    const double right = MeanRed(shot, QRect(w - w / 4, 0, w / 4, h));
    const double darkest = std::min({top, bottom, left, right});
    if (darkest == top)
        return Edge::Top;
    if (darkest == right)
        return Edge::Right;
    if (darkest == bottom)
        return Edge::Bottom;
    return Edge::Left;
}

class ViewerOrientation : public test::ViewerScenario {
protected:
    void SetUp() override {
        ViewerScenario::SetUp();
        fs::remove(OrientationFilePath());
        simulator_ = test::StartSimulator();
        Start();
    }

    void TearDown() override {
        ViewerScenario::TearDown();
        simulator_.reset();
    }

    void Start() {
        StartViewer(simulator_->Url());
        ASSERT_TRUE(PicturesArrive());
        QApplication::setActiveWindow(Main().Widget());
    }

    static fs::path OrientationFilePath() {
        return test::TestRoot() / "exe" / "camera_orientation.json";
    }

    // The video surface as drawn, once a few new pictures were painted; saved beside the test's
    // folders for a look ("<name>.png").
    QImage Shot(const std::string& name) {
        EXPECT_TRUE(PicturesArrive());
        QImage shot = Main().Display().Surface()->grab().toImage();
        shot.save(QString::fromStdString((folder_ / (name + ".png")).string()));
        if (const char* keep = std::getenv("ORVX_SCREENSHOT_DIR"))
            shot.save(QString::fromStdString(std::string(keep) + "/orientation-" + name + ".png"));
        return shot;
    }

    void Key(int key, Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(Main().Widget(), static_cast<Qt::Key>(key), modifiers);
        PumpFor(20ms);
    }

    std::unique_ptr<camsim::CameraSimulator> simulator_;
};

// "W,H" of the first video stream as ffprobe reads it; "" when it cannot.
std::string FfprobeSize(const std::string& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=width,height"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), QString::fromStdString(path)});
    if (!ffprobe.waitForFinished(60'000) || ffprobe.exitCode() != 0)
        return {};
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().toStdString();
}

TEST_F(ViewerOrientation, ButtonsAndKeysTurnTheLivePictureItsRecordingAndAreRemembered) {
    const QSize upright = Main().Display().PictureSize();
    ASSERT_FALSE(upright.isEmpty());
    EXPECT_EQ(DarkestEdge(Shot("upright")), Edge::Top);

    ASSERT_TRUE(test::Click(Main(), "opt_rotate"));
    EXPECT_EQ(Main().PictureOrientation(), (Orientation{90, Mirror::None}));
    EXPECT_EQ(DarkestEdge(Shot("rotate-90")), Edge::Right) << "a clockwise turn: top to right";
    if (const char* keep = std::getenv("ORVX_SCREENSHOT_DIR")) {  // the buttons, for a look
        Main().Widget()->grab().save(
            QString::fromStdString(std::string(keep) + "/orientation-window.png"));
    }
    // Turned before it is fitted to the surface: the picture still fills the video area.
    EXPECT_EQ(Main().Display().PictureSize(), upright);

    // The zoom enlarges the turned picture toward its bottom-right corner: the right edge,
    // where the picture's top went, stays in view.
    for (int step = 0; step < 4; ++step)
        Key(Qt::Key_Plus, Qt::ControlModifier);
    ASSERT_EQ(Main().zoomLevel.load(), 4);
    EXPECT_EQ(DarkestEdge(Shot("rotate-90-zoom-4")), Edge::Right);
    Key(Qt::Key_0, Qt::ControlModifier);

    ASSERT_TRUE(test::Click(Main(), "opt_mirror"));  // left to right as the user sees it
    EXPECT_EQ(DarkestEdge(Shot("rotate-90-mirror-h")), Edge::Left);
    Key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);  // top to bottom: left stays left
    EXPECT_EQ(Main().PictureOrientation(), (Orientation{270, Mirror::None}));
    Key(Qt::Key_T, Qt::ControlModifier);  // a quarter clockwise: upright again
    EXPECT_TRUE(Main().PictureOrientation().IsIdentity());
    EXPECT_EQ(DarkestEdge(Shot("upright-again")), Edge::Top);
    Key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(DarkestEdge(Shot("mirror-v")), Edge::Bottom);
    Key(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);  // a quarter anticlockwise
    const Orientation sideways = Main().PictureOrientation();
    EXPECT_EQ(sideways, (Orientation{270, Mirror::Horizontal})) << Describe(sideways);
    EXPECT_EQ(DarkestEdge(Shot("mirror-v-rotate-270")), Edge::Right);

    // A recording made now holds the pictures as shown: sideways.
    ASSERT_TRUE(test::Click(Main(), "opt_video"));
    ASSERT_TRUE(PumpUntil([&] { return Main().camera.wifi.IsRecording(); }));
    const std::string recording = WideToAnsi(Main().recordPath);
    ASSERT_TRUE(PicturesArrive(10));
    ASSERT_TRUE(test::Click(Main(), "opt_video"));
    ASSERT_FALSE(Main().camera.wifi.IsRecording());
    // The simulator sends "WIDTHxHEIGHT"; the recording holds it turned: HEIGHT,WIDTH.
    const std::string sent = simulator_->CurrentResolution();
    const size_t by = sent.find('x');
    ASSERT_NE(by, std::string::npos) << sent;
    EXPECT_EQ(FfprobeSize(recording), sent.substr(by + 1) + "," + sent.substr(0, by))
        << "the simulator sends " << sent;

    // The file holds it for this camera, and a new start of the viewer brings it back.
    std::ifstream file(OrientationFilePath());
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::map<std::string, Orientation> remembered;
    std::string problem;
    ASSERT_TRUE(ParseCameraOrientations(text, &remembered, &problem)) << problem << text;
    EXPECT_EQ(remembered[WifiCameraKey(simulator_->Url())], sideways) << text;
    session_.reset();
    Start();
    EXPECT_EQ(Main().PictureOrientation(), sideways);
    EXPECT_EQ(DarkestEdge(Shot("after-restart")), Edge::Right);
}

TEST_F(ViewerOrientation, AnUnreadableOrientationFileIsKeptAsideAndTheCameraStartsUpright) {
    session_.reset();
    {
        std::ofstream broken(OrientationFilePath());
        broken << R"({"cameras": {"wifi:x": {"rotate": 45, "mirror": "h"}}})";
    }
    Start();
    EXPECT_TRUE(Main().PictureOrientation().IsIdentity());
    EXPECT_TRUE(fs::exists(OrientationFilePath().string() + ".bad"));
    ASSERT_TRUE(test::Click(Main(), "opt_rotate"));
    EXPECT_EQ(DarkestEdge(Shot("after-bad-file")), Edge::Right);
    std::ifstream file(OrientationFilePath());
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::map<std::string, Orientation> remembered;
    std::string problem;
    ASSERT_TRUE(ParseCameraOrientations(text, &remembered, &problem)) << problem << text;
    EXPECT_EQ(remembered.size(), 1u);
}

// A USB camera: the preview frames are turned, a recording holds the turned size, and after
// the camera is pulled and plugged in again its orientation comes back.
class ViewerUsbOrientation : public test::ViewerScenario {
protected:
    void SetUp() override {
        ViewerScenario::SetUp();
        fs::remove(test::TestRoot() / "exe" / "camera_orientation.json");
    }
};

TEST_F(ViewerUsbOrientation, TheUsbPictureAndRecordingTurnAndTheTurnComesBackAfterAReplug) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    StartViewer(test::LoopbackUrl(test::FreePort()));
    ASSERT_EQ(Main().Kind(), SourceKind::Usb);
    ASSERT_TRUE(PicturesArrive());
    const QSize upright = Main().Display().PictureSize();
    ASSERT_FALSE(upright.isEmpty());
    ASSERT_TRUE(test::Click(Main(), "opt_rotate"));
    ASSERT_TRUE(PicturesArrive());
    EXPECT_EQ(Main().Display().PictureSize(), upright.transposed());

    ASSERT_TRUE(test::Click(Main(), "opt_video"));
    Application& application = Application::Instance();
    ASSERT_TRUE(PumpUntil([&] { return application.usbRecordWriter.FramesWritten() >= 10; }));
    const std::string path = WideToAnsi(application.usbRecordWriter.Path());
    ASSERT_TRUE(test::Click(Main(), "opt_video"));
    ASSERT_FALSE(application.usbRecording.load());
    EXPECT_EQ(FfprobeSize(path), std::to_string(Main().camera.usb.currentHeight) + "," +
                                     std::to_string(Main().camera.usb.currentWidth));

    ASSERT_TRUE(RemoveFakeCamera(StandardFakeCamera(1).path));
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::None; }));
    Main().TurnPicture({90, Mirror::None});  // no camera: turned, remembered for none
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Usb; }));
    ASSERT_TRUE(PicturesArrive());
    EXPECT_EQ(Main().PictureOrientation(), (Orientation{90, Mirror::None}));
    EXPECT_EQ(Main().Display().PictureSize(), upright.transposed());
}

}  // namespace
}  // namespace orvx
