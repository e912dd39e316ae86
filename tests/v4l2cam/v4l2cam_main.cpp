// The emulated cameras' tests run with the emulator preloaded: main starts the test program
// again with LD_PRELOAD, the cameras (hd1080, yuyv480, stepwise at /dev/video57..59), their
// nodes announced to the engine (ORVX_V4L2_DEVICES) and a lock folder of the run's own, so runs
// in parallel never find each other's cameras busy. Child programs (orvx-cli, gst-launch-1.0)
// inherit all of it. Without the library the tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/v4l2cam/v4l2cam_test_support.h"

#ifdef ORVX_V4L2CAM_TEST_WIDGETS
#include <QApplication>
#endif

namespace {

void RestartWithEmulator(char** argv) {
    const std::string library = std::string(ORVX_BINARY_DIR) + "/tools/v4l2cam/liborvx_v4l2cam.so";
    if (access(library.c_str(), R_OK) != 0)
        return;  // not built: the tests skip
    char folder[] = "/tmp/orvx-v4l2cam-test-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return;
    const char* preload = getenv("LD_PRELOAD");
    // Appended, not ":" + std::string(...): GCC 12 at -O3 takes that for an overlapping copy.
    std::string preloads = library;
    if (preload != nullptr && *preload != '\0')
        preloads.append(":").append(preload);
    // ASan wants its runtime first among the loaded libraries; the emulator works behind it.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") +
        "verify_asan_link_order=0";
    setenv("LD_PRELOAD", preloads.c_str(), 1);
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    setenv("ORVX_V4L2CAM", orvx::testing::kEmulatedCameras, 1);
    setenv("ORVX_V4L2_DEVICES", orvx::testing::kEmulatedNodes, 1);
    setenv("ORVX_V4L2CAM_STATE", folder, 1);
    setenv("ORVX_V4L2CAM_TEST_OWNS_STATE", "1", 1);
    unsetenv("ORVX_V4L2CAM_FAULT");
    execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("ORVX_V4L2CAM") == nullptr)
        RestartWithEmulator(argv);  // returns only when it cannot
    ::testing::InitGoogleTest(&argc, argv);
#ifdef ORVX_V4L2CAM_TEST_WIDGETS
    // The panel's tests: a widgets application, headless unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
#endif
    const int result = RUN_ALL_TESTS();
    const char* state = getenv("ORVX_V4L2CAM_STATE");
    if (getenv("ORVX_V4L2CAM_TEST_OWNS_STATE") != nullptr && state != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(state, ignored);
    }
    return result;
}
