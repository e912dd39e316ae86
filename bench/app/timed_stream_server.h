// A minimal WiFi camera for the latency benchmark: it answers getInfo like the camera and
// serves the picture stream at a fixed rate, noting for every picture the moment its last byte
// was handed to the kernel. Loopback only; one stream connection at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvx::bench {

class TimedStreamServer {
public:
    using Clock = std::chrono::steady_clock;

    // pictures: JPEG pictures sent in turn; fps: pictures per second.
    TimedStreamServer(std::vector<std::vector<uint8_t>> pictures, int width, int height, int fps);
    ~TimedStreamServer();

    bool Start();  // binds 127.0.0.1 on a free port
    std::string Url() const;
    // When picture n (1-based, counted over all streams) was written completely.
    std::vector<Clock::time_point> SentTimes() const;

private:
    void AcceptLoop();
    void Serve(int client);
    void Stream(int client);

    std::vector<std::vector<uint8_t>> pictures_;
    int width_, height_, fps_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::vector<std::thread> clients_;
    mutable std::mutex lock_;
    std::vector<Clock::time_point> sent_;  // guarded by lock_
};

}  // namespace orvx::bench
