// A synchronous hand-over from a worker thread to the user-interface thread that can be
// cancelled. A worker that must wait until the window has handled something (the connection
// watcher's reports, a WiFi picture) waits here instead of in a blocking queued call, so that
// the window can stop the worker without waiting for a hand-over that will never be served.
#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orvx {

class BlockingUiCall {
public:
    // receiver lives on the user-interface thread; work is run in its thread's event loop.
    explicit BlockingUiCall(QObject* receiver);
    ~BlockingUiCall();
    BlockingUiCall(const BlockingUiCall&) = delete;
    BlockingUiCall& operator=(const BlockingUiCall&) = delete;

    // Worker threads only (never the receiver's thread: that would wait for itself). Runs work
    // on the receiver's thread and waits until it has returned. Returns false, with work not
    // run, when Cancel() came first; work that had already started is always waited for.
    bool Run(std::function<void()> work);

    // Any thread. Makes every waiting and every later Run return false without running its
    // work. Work already running on the receiver's thread finishes normally.
    void Cancel();
    bool IsCancelled() const;

private:
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool cancelled = false;
    };
    QPointer<QObject> receiver_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace orvx
