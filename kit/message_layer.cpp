#include "kit/message_layer.h"

#include "base/owner_thread_queue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace orvx {

namespace {

struct Entry {
    MessageTarget* target = nullptr;
    // Lives on the owner thread. Calls travel through its lock, so thread checkers see every
    // hand-over.
    OwnerThreadQueue* calls = nullptr;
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
    // Under the registry lock: Unregister (which deletes the queue) waits for it, so the queue
    // is alive here.
    it->second.calls->Post(std::move(call));
    return true;
}

}  // namespace

WindowHandle RegisterWindow(MessageTarget* target, const QString& className, const QString& title) {
    if (target == nullptr) {
        return kNoWindow;
    }
    auto* calls = new OwnerThreadQueue;  // on the calling (owner) thread
    std::lock_guard<std::mutex> lock(g_registryLock);
    const WindowHandle handle = g_nextHandle++;
    Registry()[handle] = Entry{target, calls, QThread::currentThread(), className, title};
    return handle;
}

void UnregisterWindow(WindowHandle handle) {
    OwnerThreadQueue* calls = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_registryLock);
        const auto it = Registry().find(handle);
        if (it == Registry().end()) {
            return;
        }
        calls = it->second.calls;
        Registry().erase(it);
    }
    // Unrun calls are dropped; their guards release waiting senders.
    delete calls;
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
    return it->second.calls->Waiting();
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
