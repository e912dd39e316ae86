// KetLib::ThreadUtil: the base of the WiFi stream worker.
//
// A worker is never killed. "End at once" is cooperative: the worker's body watches a stop
// request and returns on its own, and the object that asked never waits for it. Whatever a
// worker touches after its owner let go must be kept alive by the worker itself (shared
// ownership), never borrowed from the owner.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace orvx::KetLib {

class ThreadUtil {
public:
    ThreadUtil() = default;
    ThreadUtil(const ThreadUtil&) = delete;
    ThreadUtil& operator=(const ThreadUtil&) = delete;
    // Does nothing to a running worker; a derived class ends its worker itself.
    virtual ~ThreadUtil() = default;

    // Starts a worker when none runs.
    virtual void Start() = 0;
    // Asks the running worker to end and returns without waiting for it.
    virtual void Stop() = 0;
    // The worker's body, run on the calling thread.
    virtual void Run() = 0;

protected:
    // Starts a thread named `name` (at most 15 bytes shown by the system) that runs `body`. An
    // exception escaping `body` is swallowed at the thread's entry. The caller joins the thread
    // once its body has ended, or detaches it; a thread that cannot be created comes back not
    // joinable.
    static std::thread ThreadEntry(const std::string& name, std::function<void()> body);
};

}  // namespace orvx::KetLib
