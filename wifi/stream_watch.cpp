/*
 * Turns each check's picture count and caller-given time into a verdict: a changed count clears
 * the silence and the restart run, while an unchanged one escalates from Waiting to Restart to
 * Lost.
 */
#include "wifi/stream_watch.h"

namespace orvx {

void StreamWatch::Reset(uint64_t frames, Clock::time_point now) {
    frames_ = frames;
    lastPictureAt_ = now;
    silentSince_ = now;
    restartsInRow_ = 0;
    stalledBefore_ = {};
}

StreamWatch::Verdict StreamWatch::Check(uint64_t frames, Clock::time_point now) {
    if (frames != frames_) {
        // A stall that just ended is added to the total before lastPictureAt_ moves on, since
        // StalledTime measures only the current one from it.
        if (Stalled(now))
            stalledBefore_ += now - lastPictureAt_;
        frames_ = frames;
        lastPictureAt_ = now;
        silentSince_ = now;
        restartsInRow_ = 0;
        return Verdict::Flowing;
    }
    if (now - silentSince_ < stallLimit_)
        return Verdict::Waiting;
    // With maxRestarts 3, the fourth silent stall limit in a row returns Lost instead of another
    // Restart.
    if (restartsInRow_ >= maxRestarts_) {
        restartsInRow_ = 0;
        silentSince_ = now;
        return Verdict::Lost;
    }
    ++restartsInRow_;
    silentSince_ = now;  // a restart gets the stall limit to bring its first picture
    return Verdict::Restart;
}

std::chrono::milliseconds StreamWatch::StalledTime(Clock::time_point now) const {
    const Clock::duration lasting = Stalled(now) ? now - lastPictureAt_ : Clock::duration{};
    return std::chrono::duration_cast<std::chrono::milliseconds>(stalledBefore_ + lasting);
}

std::chrono::milliseconds StreamWatch::Silence(Clock::time_point now) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - silentSince_);
}

}  // namespace orvx
