#include "wifi/thread_util.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace orvx::KetLib {

bool ThreadUtil::ThreadEntry(const std::string& name, std::function<void()> body) {
    try {
        std::thread worker([name, body = std::move(body)]() noexcept {
            // The kernel keeps 15 bytes of a thread name; a longer one is refused outright.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            try {
                body();
            } catch (...) {
                // Nothing may cross the thread's entry; the worker simply ends.
            }
        });
        worker.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace orvx::KetLib
