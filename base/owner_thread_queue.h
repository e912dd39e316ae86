// Calls handed from any thread to the thread that owns a queue, run there by its Qt event loop.
//
// Each call travels under the queue's own lock and only an empty wake-up event goes through
// Qt. Qt's queue is not visible to thread checkers (its lock is a futex, its atomics are not
// instrumented); this lock is, so every hand-over is one they can follow.
#pragma once

#include <QObject>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class QEvent;

namespace orvx {

class OwnerThreadQueue : public QObject {
public:
    // The thread that makes the queue owns it and runs its calls.
    OwnerThreadQueue();
    // Owner thread. Calls still waiting are dropped: destroyed, never run.
    ~OwnerThreadQueue() override;
    OwnerThreadQueue(const OwnerThreadQueue&) = delete;
    OwnerThreadQueue& operator=(const OwnerThreadQueue&) = delete;

    // Any thread, while the queue exists. The call runs later on the owner thread, one call per
    // turn of its event loop, in the order posted.
    void Post(std::function<void()> call);

    // Any thread. Calls posted and not yet run.
    size_t Waiting() const;

protected:
    bool event(QEvent* event) override;

private:
    mutable std::mutex lock_;
    std::deque<std::function<void()>> calls_;
};

}  // namespace orvx
