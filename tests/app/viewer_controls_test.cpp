// The picture controls panel in the real main window: opened by the side bar's button and by
// Ctrl+K for the running USB camera (with a WiFi camera it says controls are for USB cameras),
// and closed when that camera is pulled. (The panel's own work is tested on the emulated V4L2
// cameras, tests/v4l2cam; a fake camera here has no V4L2 node, so the panel says it cannot read
// its controls.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "ui/pages/win_camera_controls.h"
#include "viewer_scenario.h"

namespace orvx {
namespace {

using test::Click;
using test::LoopbackUrl;
using test::PumpUntil;
using namespace std::chrono_literals;

class ViewerControls : public test::ViewerScenario {};

TEST_F(ViewerControls, TheButtonAndCtrlKOpenThePanelOfTheUsbCameraAndAPullClosesIt) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    StartViewer(LoopbackUrl(test::FreePort()));
    ASSERT_EQ(Main().Kind(), SourceKind::Usb);
    ASSERT_TRUE(PicturesArrive());
    const std::string node = WideToAnsi(Main().camera.usb.devices.at(0).devicePath);

    ASSERT_TRUE(Click(Main(), QStringLiteral("btn_controls")));
    ASSERT_NE(Main().PictureControls(), nullptr);
    EXPECT_EQ(Main().PictureControls()->devicePath(), node);
    EXPECT_TRUE(Main().PictureControls()->StatusText().startsWith(
        QString::fromStdString("Cannot read the camera's picture controls: cannot open " + node)))
        << Main().PictureControls()->StatusText().toStdString();
    Main().PictureControls()->Close();
    ASSERT_EQ(Main().PictureControls(), nullptr);

    QApplication::setActiveWindow(Main().Widget());
    QTest::keyClick(Main().Widget(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(PumpUntil([&] { return Main().PictureControls() != nullptr; }));
    EXPECT_TRUE(PicturesArrive()) << "the live picture goes on beside the panel";

    ASSERT_TRUE(RemoveFakeCamera(node));
    EXPECT_TRUE(PumpUntil([&] { return Main().PictureControls() == nullptr; }));
}

TEST_F(ViewerControls, WithAWifiCameraThePanelSaysControlsAreForUsbCameras) {
    auto simulator = test::StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Wifi; }));
    ASSERT_TRUE(Click(Main(), QStringLiteral("btn_controls")));
    ASSERT_NE(Main().PictureControls(), nullptr);
    EXPECT_EQ(Main().PictureControls()->StatusText(),
              QStringLiteral("Picture controls are for USB cameras, and none runs now."));
}

}  // namespace
}  // namespace orvx
