#include "connection_watcher.h"

#include "base/named_thread.h"

namespace orvx {

ConnectionWatcher::ConnectionWatcher(Hooks hooks, std::chrono::milliseconds period)
    : hooks_(std::move(hooks)), period_(period) {
    thread_ = StartNamedThread("orvx-watcher", [this] { Loop(); });
}

ConnectionWatcher::~ConnectionWatcher() {
    Stop();
}

void ConnectionWatcher::Stop() {
    {
        std::lock_guard guard(lock_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

uint64_t ConnectionWatcher::Cycles() const {
    std::lock_guard guard(lock_);
    return cycles_;
}

bool ConnectionWatcher::StopRequested() const {
    std::lock_guard guard(lock_);
    return stopRequested_;
}

bool ConnectionWatcher::ProbeOnce() {
    try {
        return hooks_.probeCamera();
    } catch (...) {
        return false;
    }
}

bool ConnectionWatcher::SleepUnlessStopped() {
    std::unique_lock guard(lock_);
    ++cycles_;
    return !wake_.wait_for(guard, period_, [this] { return stopRequested_; });
}

void ConnectionWatcher::Loop() {
    // waiting: no connection has been reported since the start or the last loss.
    bool waiting = true;
    auto stopped = [this] {
        std::lock_guard guard(lock_);
        return stopRequested_;
    };
    while (!stopped()) {
        const SourceKind kind = hooks_.sourceKind();
        bool answered = false;
        if (kind == SourceKind::None) {
            answered = ProbeOnce();
        } else if (kind == SourceKind::Wifi) {
            // A WiFi camera counts as lost only when two probes in one cycle fail.
            answered = ProbeOnce() || (!stopped() && ProbeOnce());
        }
        if (stopped()) {
            break;
        }
        if (answered) {
            // The window may have counted the camera lost on its own (its picture stream
            // brought nothing after several restarts) while getInfo kept answering: a camera
            // that answers while the window has none is reported again.
            if (waiting || kind == SourceKind::None) {
                try {
                    hooks_.loadCameraInfo();
                } catch (...) {
                }
                if (!stopped() && hooks_.reportConnected()) {
                    waiting = false;
                }
            }
        } else {
            // A WiFi camera that stops answering is reported lost even when the loading
            // window's probe found it and no cycle has reported it yet: the window then
            // looks for a USB camera instead.
            if (kind == SourceKind::Wifi) {
                hooks_.reportLost();
            }
            waiting = true;
        }
        if (!SleepUnlessStopped()) {
            break;
        }
    }
}

}  // namespace orvx
