#include "blocking_ui_call.h"

#include <QMetaObject>

namespace orvx {

namespace {

enum class CallPhase { Waiting, Running, Done, Dropped };

}  // namespace

BlockingUiCall::BlockingUiCall(QObject* receiver)
    : receiver_(receiver), shared_(std::make_shared<Shared>()) {}

BlockingUiCall::~BlockingUiCall() {
    Cancel();
}

bool BlockingUiCall::Run(std::function<void()> work) {
    QObject* receiver = receiver_.data();
    if (receiver == nullptr) {
        return false;
    }
    auto phase = std::make_shared<CallPhase>(CallPhase::Waiting);
    {
        std::lock_guard guard(shared_->lock);
        if (shared_->cancelled) {
            return false;
        }
    }
    // The posted functor keeps the shared state alive: it may run after this object is gone.
    std::shared_ptr<Shared> shared = shared_;
    const bool posted = QMetaObject::invokeMethod(
        receiver,
        [shared, phase, work = std::move(work)]() {
            {
                std::lock_guard guard(shared->lock);
                if (*phase != CallPhase::Waiting) {
                    return;
                }
                *phase = CallPhase::Running;
            }
            try {
                work();
            } catch (...) {
                // Nothing may cross the event loop; the waiter still gets its answer.
            }
            std::lock_guard guard(shared->lock);
            *phase = CallPhase::Done;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted) {
        return false;
    }
    std::unique_lock guard(shared_->lock);
    shared_->changed.wait(guard, [&] {
        return *phase == CallPhase::Done || (shared_->cancelled && *phase == CallPhase::Waiting);
    });
    if (*phase == CallPhase::Done) {
        return true;
    }
    *phase = CallPhase::Dropped;
    return false;
}

void BlockingUiCall::Cancel() {
    std::lock_guard guard(shared_->lock);
    shared_->cancelled = true;
    shared_->changed.notify_all();
}

bool BlockingUiCall::IsCancelled() const {
    std::lock_guard guard(shared_->lock);
    return shared_->cancelled;
}

}  // namespace orvx
