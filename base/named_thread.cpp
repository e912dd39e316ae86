#include "base/named_thread.h"

#include <pthread.h>

#include <algorithm>
#include <utility>

namespace orvx {

std::thread StartNamedThread(std::string name, std::function<void()> body) {
    // The kernel refuses a name longer than it keeps, so it is cut here rather than lost.
    name.resize(std::min(name.size(), kMaxThreadNameBytes));
    return std::thread([name = std::move(name), body = std::move(body)]() noexcept {
        pthread_setname_np(pthread_self(), name.c_str());
        try {
            body();
        } catch (...) {
            // Nothing may cross the thread's entry; the thread simply ends.
        }
    });
}

}  // namespace orvx
