// StreamWatch: watching a WiFi camera's picture stream by the pictures it hands over. A camera
// can go on answering control requests while its stream stalls or drops, and the stream worker
// does not reconnect by itself. No picture for the stall limit says: restart the stream; that
// many restarts in a row that bring no picture say: the camera is lost.
//
//   StreamWatch watch(std::chrono::seconds(2), 3);
//   watch.Reset(camera.FramesHandedOff(), std::chrono::steady_clock::now());
//   every few hundred milliseconds:
//     switch (watch.Check(camera.FramesHandedOff(), std::chrono::steady_clock::now())) {
//       case StreamWatch::Verdict::Restart: camera.Restart(); break;
//       case StreamWatch::Verdict::Lost: ...the camera counts as lost...
//       default: break;
//     }
//
// Plain value with no thread of its own; the caller's thread only. The times are given, never
// read, so the verdicts follow the caller's clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvx {

// The viewer's and orvx-cli's limits: two seconds without a picture, three restarts in vain.
inline constexpr std::chrono::milliseconds kDefaultStreamStallLimit{2000};
inline constexpr int kDefaultMaxStreamRestarts = 3;

class StreamWatch {
public:
    using Clock = std::chrono::steady_clock;

    enum class Verdict {
        Flowing,  // a picture came since the last check
        Waiting,  // no picture yet, but not for the stall limit
        Restart,  // no picture for the stall limit: restart the stream (counted here)
        Lost,     // maxRestarts restarts in a row brought no picture; they are counted afresh
    };

    StreamWatch(std::chrono::milliseconds stallLimit, int maxRestarts)
        : stallLimit_(stallLimit), maxRestarts_(maxRestarts) {}

    // Starts watching afresh: frames is the stream's count of pictures handed over so far.
    void Reset(uint64_t frames, Clock::time_point now);
    // What to do now, given the count of pictures handed over so far.
    Verdict Check(uint64_t frames, Clock::time_point now);

    // When the last picture came (or the watch was reset, when none came since).
    Clock::time_point LastPictureAt() const { return lastPictureAt_; }
    // Time without a picture since the last picture or the last restart, whichever is later:
    // what the stall limit is measured against.
    std::chrono::milliseconds Silence(Clock::time_point now) const;
    // True when no picture came for the stall limit (also while restarts are pending).
    bool Stalled(Clock::time_point now) const { return now - lastPictureAt_ >= stallLimit_; }
    // The time of every stall since the reset: each silence that reached the stall limit,
    // from its last picture to the next one (or to now, for one that lasts).
    std::chrono::milliseconds StalledTime(Clock::time_point now) const;
    int RestartsInRow() const { return restartsInRow_; }
    std::chrono::milliseconds StallLimit() const { return stallLimit_; }

private:
    std::chrono::milliseconds stallLimit_;
    int maxRestarts_;
    uint64_t frames_ = 0;
    Clock::time_point lastPictureAt_;
    Clock::time_point silentSince_;  // the last picture or the last restart
    int restartsInRow_ = 0;
    Clock::duration stalledBefore_{};  // the stalls that ended
};

}  // namespace orvx
