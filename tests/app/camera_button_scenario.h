// The camera button's scenarios: the real viewer (offscreen) with one emulated USB camera whose
// button the emulator presses, pulls or denies (tools/v4l2cam, preloaded by
// camera_button_test_main.cpp).
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/app/viewer_scenario.h"
#include "tools/v4l2cam/v4l2cam_control.h"

namespace orvx::test {

inline constexpr const char* kButtonCamera = "hd1080=/dev/video61";
inline constexpr const char* kButtonCameraNode = "/dev/video61";

// The emulator's controls in this process; null members when it is not preloaded.
struct ButtonEmulator {
    orvx_v4l2cam_play_fn play = nullptr;
    orvx_v4l2cam_button_fn button = nullptr;

    static const ButtonEmulator& Get() {
        static const ButtonEmulator emulator = [] {
            ButtonEmulator e;
            e.play =
                reinterpret_cast<orvx_v4l2cam_play_fn>(dlsym(RTLD_DEFAULT, "orvx_v4l2cam_play"));
            e.button = reinterpret_cast<orvx_v4l2cam_button_fn>(
                dlsym(RTLD_DEFAULT, "orvx_v4l2cam_button"));
            return e;
        }();
        return emulator;
    }
    bool present() const { return play != nullptr && button != nullptr; }
    bool Play(const char* fault) const { return play(kButtonCameraNode, fault) == 0; }
    std::string ButtonNode() const {
        char node[64] = {};
        return button(kButtonCameraNode, node, sizeof node) == 0 ? node : "";
    }
};

// Standard error of this process, caught in a file while the object lives.
class StderrCapture {
public:
    StderrCapture() {
        char name[] = "/tmp/orvx-stderr-XXXXXX";
        file_ = mkstemp(name);
        path_ = name;
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_, STDERR_FILENO);
    }
    ~StderrCapture() {
        Restore();
        close(file_);
        unlink(path_.c_str());
    }
    // What was written so far; standard error is the terminal's again afterwards.
    std::string Text() {
        Restore();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Restore() {
        if (saved_ < 0)
            return;
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int file_ = -1;
    int saved_ = -1;
    std::string path_;
};

inline size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class CameraButtonScenario : public ViewerScenario {
protected:
    void SetUp() override {
        if (!ButtonEmulator::Get().present()) {
            GTEST_SKIP() << "the emulated cameras (liborvx_v4l2cam.so) are not preloaded into "
                            "this program; it cannot run them under this build";
        }
        ViewerScenario::SetUp();
        fs::remove(ButtonSettingFile());
        ASSERT_EQ(AddV4l2Nodes(kButtonCameraNode), 1);
    }
    void TearDown() override {
        ViewerScenario::TearDown();
        if (ButtonEmulator::Get().present()) {
            ButtonEmulator::Get().Play("button-allowed");
            ButtonEmulator::Get().Play("replug");
        }
    }

    // Starts the viewer on the emulated camera and waits for its pictures.
    void StartOnCamera() {
        StartViewer(LoopbackUrl(FreePort()));
        ASSERT_TRUE(PumpUntil([&] { return Main().Kind() == SourceKind::Usb; }));
        ASSERT_TRUE(PicturesArrive());
    }
    bool Press() { return ButtonEmulator::Get().Play("press"); }
    static fs::path ButtonSettingFile() { return TestRoot() / "exe" / "camera-button.cfg"; }
};

}  // namespace orvx::test
