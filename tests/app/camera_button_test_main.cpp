// GoogleTest entry for the camera button's scenarios: the program starts itself again with the
// emulated cameras preloaded (one hd1080 with its button, a lock folder of the run's own, as
// tests/v4l2cam does), then makes the viewer's private folders and the QApplication. Without
// the emulator library the tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "tests/app/camera_button_scenario.h"
#include "viewer_test_support.h"

namespace {

void RestartWithEmulator(char** argv) {
    const std::string library = std::string(ORVX_BINARY_DIR) + "/tools/v4l2cam/liborvx_v4l2cam.so";
    if (access(library.c_str(), R_OK) != 0)
        return;  // not built: the tests skip
    char folder[] = "/tmp/orvx-button-test-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return;
    const char* preload = getenv("LD_PRELOAD");
    std::string preloads = library;
    if (preload != nullptr && *preload != '\0')
        preloads.append(":").append(preload);
    const char* asan = getenv("ASAN_OPTIONS");
    std::string asanOptions = asan != nullptr && *asan != '\0' ? std::string(asan) : std::string();
    asanOptions.append(asanOptions.empty() ? "" : ":").append("verify_asan_link_order=0");
    setenv("LD_PRELOAD", preloads.c_str(), 1);
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    setenv("ORVX_V4L2CAM", orvx::test::kButtonCamera, 1);
    setenv("ORVX_V4L2CAM_STATE", folder, 1);
    setenv("ORVX_V4L2CAM_TEST_OWNS_STATE", "1", 1);
    unsetenv("ORVX_V4L2CAM_FAULT");
    unsetenv("ORVX_V4L2_DEVICES");
    execv("/proc/self/exe", argv);
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("ORVX_V4L2CAM") == nullptr)
        RestartWithEmulator(argv);  // returns only when it cannot
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    orvx::test::InitViewerTestEnvironment(program.c_str());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(orvx::test::TestRoot());
    const char* state = getenv("ORVX_V4L2CAM_STATE");
    if (getenv("ORVX_V4L2CAM_TEST_OWNS_STATE") != nullptr && state != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(state, ignored);
    }
    return result;
}
