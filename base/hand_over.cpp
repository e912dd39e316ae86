/*
 * Keeps one state under a mutex: Pending becomes Claimed or Cancelled, Claimed becomes Completed,
 * and every Complete or Cancel wakes the worker blocked in Wait through one condition variable.
 */
#include "base/hand_over.h"

namespace orvx {

bool HandOver::Claim() {
    std::lock_guard lock(mutex_);
    // Only the first Claim on a pending hand-over succeeds; a second Claim, or one after Cancel,
    // returns false.
    if (state_ != State::kPending)
        return false;
    state_ = State::kClaimed;
    return true;
}

void HandOver::Complete() {
    std::lock_guard lock(mutex_);
    if (state_ == State::kClaimed)
        state_ = State::kCompleted;
    changed_.notify_all();
}

bool HandOver::Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [this] { return state_ == State::kCompleted || state_ == State::kCancelled; });
    return state_ == State::kCompleted;
}

void HandOver::Cancel() {
    std::lock_guard lock(mutex_);
    if (state_ == State::kPending)
        state_ = State::kCancelled;
    changed_.notify_all();
}

}  // namespace orvx
