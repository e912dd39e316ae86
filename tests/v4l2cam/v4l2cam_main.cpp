// The emulated cameras' tests run with the emulator preloaded: main starts the test program
// again with LD_PRELOAD, the cameras (hd1080, yuyv480, stepwise at /dev/video57..59), their
// nodes announced to the engine (ORVX_V4L2_DEVICES) and a lock folder of the run's own, so runs
// in parallel never find each other's cameras busy. Child programs (orvx-cli, gst-launch-1.0)
// inherit all of it. Without the library the tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/v4l2cam/emulator_restart.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

#ifdef ORVX_V4L2CAM_TEST_WIDGETS
#include <QApplication>
#endif

int main(int argc, char** argv) {
    if (getenv("ORVX_V4L2CAM") == nullptr)
        orvx::testing::RestartWithEmulatedCameras(argv, orvx::testing::kEmulatedCameras,
                                                  orvx::testing::kEmulatedNodes);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ORVX_V4L2CAM_TEST_WIDGETS
    // The panel's tests: a widgets application, headless unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    orvx::testing::RemoveEmulatorState();
    return result;
}
