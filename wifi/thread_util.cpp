#include "wifi/thread_util.h"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

namespace orvx::KetLib {

std::thread ThreadUtil::ThreadEntry(const std::string& name, std::function<void()> body) {
    try {
        return std::thread([name, body = std::move(body)]() noexcept {
            // The kernel keeps 15 bytes of a thread name; a longer one is refused outright.
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            try {
                body();
            } catch (...) {
                // Nothing may cross the thread's entry; the worker simply ends.
            }
        });
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace orvx::KetLib
