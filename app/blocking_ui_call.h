// A synchronous hand-over from a worker thread to the user-interface thread that can be
// cancelled. A worker that must wait until the window has handled something (the connection
// watcher's reports, a WiFi picture) waits here instead of in a blocking queued call, so that
// the window can stop the worker without waiting for a hand-over that will never be served.
// Each call is one HandOver; Cancel cancels every one that waits.
#pragma once

#include <QPointer>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "base/hand_over.h"
#include "base/owner_thread_queue.h"

namespace orvx {

class BlockingUiCall {
public:
    // receiver is owned by the user-interface thread; work is run there, in its event loop.
    explicit BlockingUiCall(OwnerThreadQueue* receiver);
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
    // Any thread. How many Run calls wait for their work right now.
    size_t WaitingCalls() const;

private:
    mutable std::mutex lock_;                      // guards cancelled_ and waiting_
    bool cancelled_ = false;                       // once set, never cleared
    std::set<std::shared_ptr<HandOver>> waiting_;  // the calls whose Run waits
    QPointer<OwnerThreadQueue> receiver_;
};

}  // namespace orvx
