// A synchronous hand-over from a worker to another thread that can be cancelled.
//
// The worker hands something (a picture, a piece of work) to a receiving thread and waits in
// Wait() until the receiver has finished with it. The receiver calls Claim() before it touches
// what was handed over and Complete() when it is done. Cancel(), from any thread, ends the wait
// at once when the receiver has not claimed the hand-over yet; a claimed hand-over is always
// waited for until it is completed. So a thread that stops the worker never waits for a worker
// blocked on a hand-over that will not be served, and a cancelled hand-over is never served.
// Shared between the two sides (std::shared_ptr); every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <mutex>

namespace orvx {

class HandOver {
public:
    // Receiver, before touching what was handed over: false when the hand-over was cancelled
    // (the worker has moved on; drop it).
    bool Claim();
    // Receiver, after a successful Claim, when it no longer needs what was handed over.
    void Complete();

    // Worker: waits until the receiver completes (true) or the hand-over is cancelled (false).
    bool Wait();
    // Cancels unless already claimed.
    void Cancel();

private:
    enum class State { kPending, kClaimed, kCompleted, kCancelled };
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::kPending;  // guarded by mutex_
};

}  // namespace orvx
