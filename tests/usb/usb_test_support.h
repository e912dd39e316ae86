// Helpers shared by the USB engine and camera manager tests: fake cameras only (real ones are
// hidden), the USB recording the engines under test write (as the viewer's Application keeps
// one for the process), a thread-safe log of the engine's events, and an explicit event pump
// that stands in for the viewer's main loop.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/fakecam/fake_cameras.h"
#include "capture/usb/usb_capture.h"
#include "capture/usb/usb_recording_target.h"

namespace orvx::testing {

// The process's USB recording in these tests; never destroyed.
inline OwnUsbRecording& TestUsbRecording() {
    static OwnUsbRecording* const recording = new OwnUsbRecording();
    return *recording;
}

class EventLog {
public:
    UsbEventTarget Target() {
        return [this](UsbEvent event) {
            std::lock_guard guard(lock_);
            events_.push_back(event);
        };
    }
    int Count(UsbEvent event) const {
        std::lock_guard guard(lock_);
        int n = 0;
        for (UsbEvent e : events_)
            n += e == event ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex lock_;
    std::vector<UsbEvent> events_;
};

// Drains the engine's events every 10 ms until done() holds or timeout passes.
inline bool PumpUntil(UsbCapture& usb, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        usb.HandleGraphEvents();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    usb.HandleGraphEvents();
    return done();
}

// A fresh temporary folder, removed with its content at the end.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/orvx-usb-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Every test starts with no fake camera and ends by removing those it added.
class FakeCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(RegisterFakeCameraPlugin());
        HideOtherDeviceProviders();
    }
    void SetUp() override { RemoveAllFakeCameras(); }
    void TearDown() override { RemoveAllFakeCameras(); }
};

// The standard camera's capability list, small enough for quick tests.
inline FakeCameraSpec SmallCamera(int number) {
    FakeCameraSpec camera = StandardFakeCamera(number);
    camera.capabilities = {
        {"YUY2", 320, 240, {{30, 1}, {15, 1}}},
        {"MJPG", 320, 240, {{30, 1}}},
        {"MJPG", 640, 480, {{30, 1}}},
    };
    return camera;
}

// Runs a command and returns its standard output.
inline std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// videotestsrc's "smpte" picture is upright when its top-left is the light grey bar, its
// top-right the blue bar and its bottom-left the dark blue "-I" patch.
inline bool LooksLikeUprightSmpte(Rgb topLeft, Rgb topRight, Rgb bottomLeft) {
    const bool grey = topLeft.r > 150 && topLeft.g > 150 && topLeft.b > 150;
    const bool blue = topRight.r < 80 && topRight.g < 80 && topRight.b > 150;
    const bool darkBlue = bottomLeft.r < 60 && bottomLeft.b > bottomLeft.g && bottomLeft.b < 200;
    return grey && blue && darkBlue;
}

// The first video frame of a recording decoded by ffmpeg as RGB24, or empty.
inline std::vector<uint8_t> DecodeFirstFrame(const std::string& path) {
    const std::string out = RunCommand("ffmpeg -v error -i '" + path +
                                       "' -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace orvx::testing
