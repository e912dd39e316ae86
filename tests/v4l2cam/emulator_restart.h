// For the main of a test program that runs on emulated V4L2 cameras (tools/v4l2cam): the
// program starts itself again with the emulator preloaded, the given cameras, and a lock
// folder of the run's own, so runs in parallel never find each other's cameras busy. Child
// programs inherit all of it. Without the library nothing happens and the tests skip.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace orvx::testing {

// Returns only when the program cannot start again (the library is not built, no folder).
// cameras: ORVX_V4L2CAM's value; nodes: ORVX_V4L2_DEVICES's (null: none announced).
inline void RestartWithEmulatedCameras(char** argv, const char* cameras, const char* nodes) {
    const std::string library = std::string(ORVX_BINARY_DIR) + "/tools/v4l2cam/liborvx_v4l2cam.so";
    if (access(library.c_str(), R_OK) != 0)
        return;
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
    std::string asanOptions = asan != nullptr && *asan != '\0' ? std::string(asan) : std::string();
    asanOptions.append(asanOptions.empty() ? "" : ":").append("verify_asan_link_order=0");
    setenv("LD_PRELOAD", preloads.c_str(), 1);
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    setenv("ORVX_V4L2CAM", cameras, 1);
    if (nodes != nullptr)
        setenv("ORVX_V4L2_DEVICES", nodes, 1);
    else
        unsetenv("ORVX_V4L2_DEVICES");
    setenv("ORVX_V4L2CAM_STATE", folder, 1);
    setenv("ORVX_V4L2CAM_TEST_OWNS_STATE", "1", 1);
    unsetenv("ORVX_V4L2CAM_FAULT");
    execv("/proc/self/exe", argv);
}

// Removes the lock folder RestartWithEmulatedCameras made, at the end of the run.
inline void RemoveEmulatorState() {
    const char* state = getenv("ORVX_V4L2CAM_STATE");
    if (getenv("ORVX_V4L2CAM_TEST_OWNS_STATE") != nullptr && state != nullptr) {
        std::error_code ignored;
        std::filesystem::remove_all(state, ignored);
    }
}

}  // namespace orvx::testing
