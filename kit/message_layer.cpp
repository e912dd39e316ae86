#include "kit/message_layer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <QEvent>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace orvx {

namespace {

// Calls waiting for a window's owner thread. They travel through this queue under its own
// lock, and only an empty wake-up event travels through Qt, so the hand-over of every call is a
// lock that thread checkers can see.
struct CallQueue {
    std::mutex lock;
    std::deque<std::function<void()>> calls;

    // Runs what is queued now. Owner thread.
    void Drain() {
        std::deque<std::function<void()>> ready;
        {
            std::lock_guard<std::mutex> guard(lock);
            ready.swap(calls);
        }
        for (auto& call : ready) {
            call();
        }
    }
};

// Receives the wake-up events on the owner thread.
class CallContext : public QObject {
public:
    explicit CallContext(std::shared_ptr<CallQueue> queue) : queue_(std::move(queue)) {}

    bool event(QEvent* event) override {
        queue_->Drain();  // every event is a wake-up; the queue may be empty
        return QObject::event(event);
    }

private:
    std::shared_ptr<CallQueue> queue_;
};

struct Entry {
    MessageTarget* target = nullptr;
    CallContext* context = nullptr;  // lives on the owner thread; wake-ups are posted to it
    std::shared_ptr<CallQueue> queue;
    QThread* owner = nullptr;
    QString className;
    QString title;
};

// The registry's lock is held only to look up or change entries and to queue an event, never
// while a handler runs.
std::mutex g_registryLock;
std::map<WindowHandle, Entry>& Registry() {
    static std::map<WindowHandle, Entry> registry;
    return registry;
}
WindowHandle g_nextHandle = 1;

// Resolved on the owner thread at delivery: the window may have gone since the message was
// queued.
MessageTarget* TargetOnOwnerThread(WindowHandle handle) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    const auto it = Registry().find(handle);
    return it == Registry().end() ? nullptr : it->second.target;
}

// The reply of a cross-thread send. The sender waits until `done`.
struct Reply {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    intptr_t result = 0;

    void Finish() {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        changed.notify_all();
    }
};

// Owned by the queued call; its end (after the call ran, or when the call was dropped because
// the window went away) releases the sender.
struct ReplyGuard {
    std::shared_ptr<Reply> reply;
    explicit ReplyGuard(std::shared_ptr<Reply> r) : reply(std::move(r)) {}
    ReplyGuard(const ReplyGuard&) = delete;
    ReplyGuard& operator=(const ReplyGuard&) = delete;
    ~ReplyGuard() { reply->Finish(); }
};

// Queues `call` on the owner thread of `handle`. False when the handle is unknown.
bool QueueOnOwner(WindowHandle handle, std::function<void()> call) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    const auto it = Registry().find(handle);
    if (it == Registry().end()) {
        return false;
    }
    // Under the registry lock: Unregister (which deletes the context) waits for it, so the
    // context is alive here.
    QEvent* wakeUp = nullptr;
    {
        std::lock_guard<std::mutex> queueLock(it->second.queue->lock);
        it->second.queue->calls.push_back(std::move(call));
        wakeUp = new QEvent(QEvent::User);  // made before the unlock the owner will see
    }
    QCoreApplication::postEvent(it->second.context, wakeUp);
    return true;
}

}  // namespace

WindowHandle RegisterWindow(MessageTarget* target, const QString& className, const QString& title) {
    if (target == nullptr) {
        return kNoWindow;
    }
    auto queue = std::make_shared<CallQueue>();
    auto* context = new CallContext(queue);  // on the calling (owner) thread
    std::lock_guard<std::mutex> lock(g_registryLock);
    const WindowHandle handle = g_nextHandle++;
    Registry()[handle] =
        Entry{target, context, std::move(queue), QThread::currentThread(), className, title};
    return handle;
}

void UnregisterWindow(WindowHandle handle) {
    CallContext* context = nullptr;
    std::shared_ptr<CallQueue> queue;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        const auto it = Registry().find(handle);
        if (it == Registry().end()) {
            return;
        }
        context = it->second.context;
        queue = it->second.queue;
        Registry().erase(it);
    }
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(queue->lock);
        dropped.swap(queue->calls);
    }
    delete context;   // removes its pending wake-ups
    dropped.clear();  // unrun calls: their guards release waiting senders
}

void SetWindowTitle(WindowHandle handle, const QString& title) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    const auto it = Registry().find(handle);
    if (it != Registry().end()) {
        it->second.title = title;
    }
}

bool IsWindow(WindowHandle handle) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    return Registry().count(handle) != 0;
}

intptr_t SendMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    QThread* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        const auto it = Registry().find(handle);
        if (it == Registry().end()) {
            return 0;
        }
        owner = it->second.owner;
    }
    if (owner == QThread::currentThread()) {
        // On the owner thread: a direct call (a queued hand-over to ourselves would deadlock).
        MessageTarget* target = TargetOnOwnerThread(handle);
        return target != nullptr ? target->HandleMessage(message, wParam, lParam) : 0;
    }
    auto reply = std::make_shared<Reply>();
    auto guard = std::make_shared<ReplyGuard>(reply);
    const bool queued = QueueOnOwner(handle, [guard, handle, message, wParam, lParam] {
        if (MessageTarget* target = TargetOnOwnerThread(handle)) {
            guard->reply->result = target->HandleMessage(message, wParam, lParam);
        }
    });
    guard.reset();  // from now on only the queued call holds the guard
    if (!queued) {
        return 0;
    }
    std::unique_lock<std::mutex> lock(reply->lock);
    reply->changed.wait(lock, [&] { return reply->done; });
    return reply->result;
}

bool PostMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return QueueOnOwner(handle, [handle, message, wParam, lParam] {
        if (MessageTarget* target = TargetOnOwnerThread(handle)) {
            target->HandleMessage(message, wParam, lParam);
        }
    });
}

size_t QueuedMessages(WindowHandle handle) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    const auto it = Registry().find(handle);
    if (it == Registry().end()) {
        return 0;
    }
    std::lock_guard<std::mutex> queueLock(it->second.queue->lock);
    return it->second.queue->calls.size();
}

WindowHandle FindWindow(const QString& className, const QString& title) {
    std::lock_guard<std::mutex> lock(g_registryLock);
    for (const auto& [handle, entry] : Registry()) {
        if (entry.className == className && entry.title == title) {
            return handle;
        }
    }
    return kNoWindow;
}

void PostQuitMessage(int exitCode) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    }
}

}  // namespace orvx
