// The viewer scenarios' fixture: the real windows built from the skin (offscreen), the camera
// simulator on loopback as the WiFi camera and fake USB cameras through the real GStreamer
// device monitor, each test with its own video and picture folders.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/application.h"
#include "app/viewer.h"
#include "app/win_init_load.h"
#include "app/win_main_dlg.h"
#include "base/text.h"
#include "capture/fakecam/fake_cameras.h"
#include "kit/basic_controls.h"
#include "kit/list.h"
#include "tools/camsim/camera_simulator.h"
#include "viewer_test_support.h"

namespace orvx::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string LoopbackUrl(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

inline std::unique_ptr<camsim::CameraSimulator> StartSimulator(
    int port = 0, camsim::SimulatorOptions options = {}) {
    options.port = port;
    auto simulator = std::make_unique<camsim::CameraSimulator>(options);
    std::string error;
    EXPECT_TRUE(simulator->Start(&error)) << error;
    return simulator;
}

class ViewerScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RegisterFakeCameraPlugin());
        HideOtherDeviceProviders();
        RemoveAllFakeCameras();
        folder_ =
            test::TestRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder_);
        SettingsValues settings;
        settings.language = 1;
        settings.videoFolder = AnsiToWide((folder_ / "video").string());
        settings.pictureFolder = AnsiToWide((folder_ / "picture").string());
        Application::Instance().SetSettings(settings);
    }

    void TearDown() override {
        session_.reset();
        RemoveAllFakeCameras();
    }

    // Starts the viewer against cameraUrl and waits until the main window is shown.
    void StartViewer(const std::string& cameraUrl, ViewerOptions options = {}) {
        options.cameraUrl = cameraUrl;
        options.watcherPeriod = 100ms;
        session_ = std::make_unique<ViewerSession>(options);
        ASSERT_TRUE(session_->Start());
        ASSERT_TRUE(PumpUntil([&] {
            return session_->LoadingWindow().LoadingDone() && Main().Widget()->isVisible() &&
                   Main().Watcher() != nullptr;
        }));
    }

    WinMainDlg& Main() { return session_->MainWindow(); }
    template <typename T = UiControl>
    T* Find(const char* name) {
        return Main().Manager().Find<T>(QLatin1String(name));
    }
    bool PlaceholderShown() { return Find("btn_playbk")->IsVisible(); }
    bool VideoShown() { return Find("WndMedia")->IsVisible(); }
    bool RecordBoxChecked() { return Find<UiOption>("opt_video")->IsSelected(); }
    int FormatCount() { return Find<UiCombo>("combo_format")->Count(); }
    // Pictures are taken in and painted on the video surface.
    bool PicturesArrive(uint64_t more = 3) {
        const uint64_t shown = Main().Display().FramesShown();
        const uint64_t painted = Main().Display().PicturesPainted();
        return PumpUntil([&] {
            return Main().Display().FramesShown() >= shown + more &&
                   Main().Display().PicturesPainted() >= painted + more;
        });
    }
    fs::path VideoFolder() const { return folder_ / "video"; }
    fs::path PictureFolder() const { return folder_ / "picture"; }

    fs::path folder_;
    std::unique_ptr<ViewerSession> session_;
};

}  // namespace orvx::test
