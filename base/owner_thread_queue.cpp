#include "base/owner_thread_queue.h"

#include <QCoreApplication>
#include <QEvent>

namespace orvx {

OwnerThreadQueue::OwnerThreadQueue() = default;

OwnerThreadQueue::~OwnerThreadQueue() {
    // Destroyed outside the lock: what a call holds may run code of its own when it goes (a
    // message's guard releases the sender that waits for it).
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(calls_);
    }
}

void OwnerThreadQueue::Post(std::function<void()> call) {
    QEvent* wakeUp = nullptr;
    {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
        // Made under the lock the owner takes before Qt frees it, so that free follows it.
        wakeUp = new QEvent(QEvent::User);
    }
    QCoreApplication::postEvent(this, wakeUp);
}

size_t OwnerThreadQueue::Waiting() const {
    std::lock_guard guard(lock_);
    return calls_.size();
}

bool OwnerThreadQueue::event(QEvent* event) {
    bool wakeUp = false;
    std::function<void()> call;
    {
        // The event is read under the lock too: the poster made it under this lock.
        std::lock_guard guard(lock_);
        wakeUp = event->type() == QEvent::User;
        if (wakeUp && !calls_.empty()) {
            call = std::move(calls_.front());
            calls_.pop_front();
        }
    }
    if (!wakeUp) {
        return QObject::event(event);
    }
    if (call) {  // none for a user event that someone else posted here
        call();
    }
    return true;
}

}  // namespace orvx
