#include "blocking_ui_call.h"

namespace orvx {

BlockingUiCall::BlockingUiCall(OwnerThreadQueue* receiver) : receiver_(receiver) {}

BlockingUiCall::~BlockingUiCall() {
    Cancel();
}

bool BlockingUiCall::Run(std::function<void()> work) {
    OwnerThreadQueue* receiver = receiver_.data();
    if (receiver == nullptr) {
        return false;
    }
    auto handOver = std::make_shared<HandOver>();
    {
        std::lock_guard guard(lock_);
        if (cancelled_) {
            return false;
        }
        waiting_.insert(handOver);
    }
    // The posted functor holds only the hand-over: it may run after this object is gone.
    receiver->Post([handOver, work = std::move(work)]() {
        if (!handOver->Claim()) {
            return;
        }
        try {
            work();
        } catch (...) {
            // Nothing may cross the event loop; the waiter still gets its answer.
        }
        handOver->Complete();
    });
    const bool done = handOver->Wait();
    std::lock_guard guard(lock_);
    waiting_.erase(handOver);
    return done;
}

void BlockingUiCall::Cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    for (const std::shared_ptr<HandOver>& handOver : waiting_) {
        handOver->Cancel();
    }
}

bool BlockingUiCall::IsCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

size_t BlockingUiCall::WaitingCalls() const {
    std::lock_guard guard(lock_);
    return waiting_.size();
}

}  // namespace orvx
