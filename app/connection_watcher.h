// The connection watcher: one thread for the life of the main window that probes the WiFi
// camera every cycle (800 ms plus the time of its probes) and reports a camera that appears
// or disappears to the window. A camera that answers while the window has no camera is
// reported, also when the window itself counted it lost (a picture stream that stopped).
//
// The watcher never writes the camera source kind itself. It reads it to choose its probes,
// and reports to the window through hooks that run on the user-interface thread; there the
// window applies the transition only if the kind is still what the watcher saw (a USB camera
// connected while a probe ran is never overwritten).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "capture/manager/source_kind.h"

namespace orvx {

inline constexpr std::chrono::milliseconds kWatcherPeriod{800};

class ConnectionWatcher {
public:
    struct Hooks {
        // Watcher thread. One getInfo probe (2-second limit); true when the camera lists at
        // least one resolution.
        std::function<bool()> probeCamera;
        // Watcher thread. Loads the camera's information (resolutions) into the WiFi client.
        std::function<void()> loadCameraInfo;
        // Watcher thread. The current source kind (an atomic read).
        std::function<SourceKind()> sourceKind;
        // Watcher thread; must block until the window has handled the report and return false
        // when the window refused it or is going away. connected: the camera answers (kind
        // None -> Wifi, or Wifi confirmed), the window shows it. lost: kind Wifi -> None.
        std::function<bool()> reportConnected;
        std::function<void()> reportLost;
    };

    // Starts the thread at once. period is the sleep between cycles (kWatcherPeriod; tests
    // pass shorter ones).
    ConnectionWatcher(Hooks hooks, std::chrono::milliseconds period = kWatcherPeriod);
    // Stops and joins (see Stop).
    ~ConnectionWatcher();
    ConnectionWatcher(const ConnectionWatcher&) = delete;
    ConnectionWatcher& operator=(const ConnectionWatcher&) = delete;

    // Any thread but the watcher's own. Asks the watcher to end after the request it is in
    // (never ends it mid-request) and waits for it. The caller must first make a report that
    // may be waiting on the user-interface thread return (the hooks' own cancellation), or call
    // this from a thread that is not the one serving reports.
    void Stop();

    // Number of finished cycles; for tests that wait for the watcher to have looked again.
    uint64_t Cycles() const;
    // True once Stop has been called; for tests that wait for a Stop to be under way.
    bool StopRequested() const;

private:
    void Loop();
    bool ProbeOnce();
    bool SleepUnlessStopped();

    Hooks hooks_;
    std::chrono::milliseconds period_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    uint64_t cycles_ = 0;
    std::thread thread_;
};

}  // namespace orvx
