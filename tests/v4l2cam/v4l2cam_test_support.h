// What the emulated cameras' tests share: the cameras the test program runs with (see
// v4l2cam_main.cpp), the emulator's controls found in the process, and a fixture whose engine
// lists exactly those cameras, in that order.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "capture/fakecam/fake_cameras.h"
#include "capture/usb/usb_capture.h"
#include "capture/usb/usb_controls.h"
#include "tests/usb/usb_test_support.h"
#include "tools/v4l2cam/v4l2cam_control.h"

extern char** environ;

namespace orvx::testing {

inline constexpr const char* kEmulatedCameras =
    "hd1080=/dev/video57,yuyv480=/dev/video58,stepwise=/dev/video59";
inline constexpr const char* kEmulatedNodes = "/dev/video57,/dev/video58,/dev/video59";
// The engine's device index of each camera (announcement order).
inline constexpr int32_t kHd1080 = 0;
inline constexpr int32_t kYuyv480 = 1;
inline constexpr int32_t kStepwise = 2;
inline const char* const kNodeOf[] = {"/dev/video57", "/dev/video58", "/dev/video59"};

// The emulator's controls (v4l2cam_control.h), or null when it is not preloaded.
struct Emulator {
    orvx_v4l2cam_play_fn play = nullptr;
    orvx_v4l2cam_delivered_fn delivered = nullptr;

    static const Emulator& Get() {
        static const Emulator emulator = [] {
            Emulator e;
            e.play =
                reinterpret_cast<orvx_v4l2cam_play_fn>(dlsym(RTLD_DEFAULT, "orvx_v4l2cam_play"));
            e.delivered = reinterpret_cast<orvx_v4l2cam_delivered_fn>(
                dlsym(RTLD_DEFAULT, "orvx_v4l2cam_delivered"));
            return e;
        }();
        return emulator;
    }
    bool present() const { return play != nullptr && delivered != nullptr; }

    // The digests of the pictures the camera handed over since its last STREAMON.
    std::vector<uint64_t> Delivered(const char* node) const {
        std::vector<uint64_t> digests(200000);
        digests.resize(std::min(digests.size(), delivered(node, digests.data(), digests.size())));
        return digests;
    }
};

// Another program streaming from the camera: gst-launch-1.0 in a child, with the emulator
// preloaded like this program, holds the camera's stream until it is ended.
class OtherProgram {
public:
    explicit OtherProgram(const char* node) {
        const std::string device = std::string("device=") + node;
        const char* argv[] = {"gst-launch-1.0", "-q",   "v4l2src", device.c_str(), "!",
                              "fakesink",       nullptr};
        if (posix_spawnp(&pid_, "gst-launch-1.0", nullptr, nullptr, const_cast<char* const*>(argv),
                         environ) != 0) {
            pid_ = -1;
        }
    }
    ~OtherProgram() { End(); }
    void End() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// True once some program holds the stream of node (its lock file is taken).
inline bool StreamHeld(const char* node) {
    std::string name = node;
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string lock = std::string(getenv("ORVX_V4L2CAM_STATE")) + "/orvx-v4l2cam-" +
                             std::to_string(getuid()) + name + ".lock";
    const int fd = open(lock.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held)
        flock(fd, LOCK_UN);
    close(fd);
    return held;
}

// Puts every control of the camera at node back to its default. The cameras are shared by the
// whole test program, so a test that changes controls calls this at its end. Highest ids first:
// a manual control (exposure time) is set back while its automatic partner still frees it.
inline void ResetControls(const char* node) {
    const std::unique_ptr<UsbControls> camera = UsbControls::Open(node, nullptr);
    if (camera == nullptr)
        return;
    std::vector<UsbControl> controls = camera->List();
    for (auto c = controls.rbegin(); c != controls.rend(); ++c) {
        if (!c->readOnly() && c->value != c->defaultValue)
            camera->Set(c->id, c->defaultValue);
    }
}

class EmulatedCameraTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Emulator::Get().present())
            return;
        ASSERT_TRUE(RegisterFakeCameraPlugin());
        HideOtherDeviceProviders();
        RemoveAllFakeCameras();
        ASSERT_EQ(AddV4l2Nodes(kEmulatedNodes), 3);
    }
    void SetUp() override {
        if (!Emulator::Get().present()) {
            GTEST_SKIP() << "the emulated cameras (liborvx_v4l2cam.so) are not preloaded into "
                            "this program; it cannot run them under this build";
        }
        usb.SetEventTarget(log.Target());
        ASSERT_EQ(usb.EnumerateDevices(), kUsbNothingMore);
        ASSERT_EQ(usb.devices.size(), 3u);
    }
    void TearDown() override {
        usb.EndUsbRecording();
        usb.TearDownGraph();
    }

    // Lists the formats of camera index, as the picker shows them.
    void ListFormats(int32_t index) {
        usb.formats.clear();
        GstElement* element = nullptr;
        ASSERT_EQ(usb.BindDevice(index, &element), kUsbOk);
        gst_object_unref(element);
        usb.EnumerateFormats();
    }

    // Starts camera index in the format of label and waits for its first frames.
    void StartCamera(int32_t index, const std::u16string& label) {
        ListFormats(index);
        ASSERT_EQ(usb.formats.count(label), 1u) << "the camera offers no " << WideToAnsi(label);
        ASSERT_EQ(usb.StartWithFormat(index, label, 0, 0, 320, 240), kUsbOk);
        ASSERT_EQ(usb.RunningLabel(), label);
        ASSERT_TRUE(PumpUntil(usb, [&] { return usb.FramesCaptured() >= 2; }))
            << "no frames; camera failure: "
            << (usb.CameraFailure() ? usb.CameraFailure()->Message() : "none");
    }

    EventLog log;
    UsbCapture usb{TestUsbRecording().Target()};
};

}  // namespace orvx::testing
