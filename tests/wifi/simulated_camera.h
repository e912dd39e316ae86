// Test helpers: the simulated camera on a free loopback port, and waiting for events.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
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

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The video chunks ("##dc") of an AVI file's movi list, read independently of the recorder.
inline std::vector<std::vector<uint8_t>> ReadAviVideoChunks(const std::string& path) {
    const std::vector<uint8_t> file = ReadFileBytes(path);
    auto u32 = [&](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, file.data() + at, 4);
        return value;
    };
    auto id = [&](size_t at) { return std::string(file.begin() + at, file.begin() + at + 4); };
    std::vector<std::vector<uint8_t>> chunks;
    if (file.size() < 12 || id(0) != "RIFF" || id(8) != "AVI ")
        return chunks;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = u32(at + 4);
        if (id(at) == "LIST" && id(at + 8) == "movi") {
            const size_t end = std::min(file.size(), at + 8 + size);
            for (size_t in = at + 12; in + 8 <= end;) {
                const uint32_t chunkSize = u32(in + 4);
                if ((id(in).substr(2) == "dc" || id(in).substr(2) == "db") &&
                    in + 8 + chunkSize <= end) {
                    chunks.emplace_back(file.begin() + in + 8, file.begin() + in + 8 + chunkSize);
                }
                in += 8 + chunkSize + (chunkSize & 1);
            }
        }
        at += 8 + size + (size & 1);
    }
    return chunks;
}

}  // namespace orvx::testing
