/*
 * Starts named worker threads, turning a std::system_error into a not joinable std::thread the
 * caller can test.
 */
#include "wifi/thread_util.h"

#include <system_error>
#include <utility>

#include "base/named_thread.h"

namespace orvx::KetLib {

std::thread ThreadUtil::ThreadEntry(const std::string& name, std::function<void()> body) {
    try {
        return StartNamedThread(name, std::move(body));
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace orvx::KetLib
