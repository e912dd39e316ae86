#include "base/owner_thread_queue.h"

#include <QCoreApplication>
#include <QEvent>

namespace orvx {

OwnerThreadQueue::OwnerThreadQueue() = default;

OwnerThreadQueue::~OwnerThreadQueue() {
    DropWaiting();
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

void OwnerThreadQueue::DropWaiting() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(lock_);
        dropped.swap(calls_);
    }
}

size_t OwnerThreadQueue::Waiting() const {
    std::lock_guard guard(lock_);
    return calls_.size();
}

bool OwnerThreadQueue::event(QEvent* event) {
    if (event->type() != QEvent::User) {
        return QObject::event(event);
    }
    std::function<void()> call;
    {
        std::lock_guard guard(lock_);
        if (calls_.empty()) {
            return true;  // its call was dropped
        }
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    call();
    return true;
}

}  // namespace orvx
