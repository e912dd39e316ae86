// GoogleTest entry for the camera button's scenarios: the program starts itself again with the
// emulated cameras preloaded (one hd1080 with its button, a lock folder of the run's own, as
// tests/v4l2cam does), then makes the viewer's private folders and the QApplication. Without
// the emulator library the tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "tests/app/camera_button_scenario.h"
#include "tests/v4l2cam/emulator_restart.h"
#include "viewer_test_support.h"

int main(int argc, char** argv) {
    if (getenv("ORVX_V4L2CAM") == nullptr)
        orvx::testing::RestartWithEmulatedCameras(argv, orvx::test::kButtonCamera, nullptr);
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    orvx::test::InitViewerTestEnvironment(program.c_str());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(orvx::test::TestRoot());
    orvx::testing::RemoveEmulatorState();
    return result;
}
