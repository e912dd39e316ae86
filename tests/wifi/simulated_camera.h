// Test helpers: the simulated camera on a free loopback port, and waiting for events.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/camsim/camera_simulator.h"

namespace orvx::testing {

// A started simulator on 127.0.0.1 and a free port. A simulator that cannot start is a test
// failure, never a skip: use as  auto camera = StartCamera(options); ASSERT_TRUE(camera);
inline std::unique_ptr<camsim::CameraSimulator> StartCamera(camsim::SimulatorOptions options) {
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    auto camera = std::make_unique<camsim::CameraSimulator>(std::move(options));
    std::string error;
    if (!camera->Start(&error)) {
        ADD_FAILURE() << "the simulated camera cannot start: " << error;
        return nullptr;
    }
    return camera;
}

// Small, fast pictures for stream tests.
inline camsim::SimulatorOptions SmallPictures() {
    camsim::SimulatorOptions options;
    options.resolutions = {"160x120", "320x240"};
    options.current = "160x120";
    options.unpaced = false;
    options.fps = 200;
    options.keepServedPictures = 1000;
    return options;
}

// SmallPictures served at fps pictures a second.
inline camsim::SimulatorOptions SmallPicturesAt(int fps) {
    camsim::SimulatorOptions options = SmallPictures();
    options.fps = fps;
    return options;
}

// A camera offering 640x480 and 1280x720, set to 1280x720.
inline camsim::SimulatorOptions TwoResolutions() {
    camsim::SimulatorOptions options;
    options.resolutions = {"640x480", "1280x720"};
    options.current = "1280x720";
    return options;
}

template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace orvx::testing
