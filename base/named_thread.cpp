#include "base/named_thread.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace orvx {

std::thread StartNamedThread(std::string name, std::function<void()> body) {
    // The kernel refuses a name longer than it keeps, so it is cut here rather than lost.
    name.resize(std::min(name.size(), kMaxThreadNameBytes));
    return std::thread([name = std::move(name), body = std::move(body)]() noexcept {
        pthread_setname_np(pthread_self(), name.c_str());
        // Nothing may cross the thread's entry: the thread ends, and standard error says why.
        try {
            body();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orvx: thread %s ended by an exception: %s\n", name.c_str(),
                         error.what());
        } catch (...) {
            std::fprintf(stderr, "orvx: thread %s ended by an unknown exception\n", name.c_str());
        }
    });
}

}  // namespace orvx
