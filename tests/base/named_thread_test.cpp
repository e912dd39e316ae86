#include "base/named_thread.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>

namespace orvx {
namespace {

// What the system shows as the name of thread `tid` of this process.
std::string SystemThreadName(pid_t tid) {
    std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Runs a thread under `name` and reads its name from /proc while it is still alive.
std::string NameSeenWhileRunning(const std::string& name) {
    std::promise<pid_t> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread thread = StartNamedThread(name, [&started, released] {
        started.set_value(gettid());
        released.wait();
    });
    const pid_t tid = started.get_future().get();
    const std::string seen = SystemThreadName(tid);
    release.set_value();
    thread.join();
    return seen;
}

TEST(NamedThread, SystemShowsTheNameGivenCutToWhatItKeeps) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"orvx-repair", "orvx-repair"},
        {"orvx-usb-record", "orvx-usb-record"},  // exactly 15 bytes
        {"orvx-a-much-longer-name", "orvx-a-much-lon"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NameSeenWhileRunning(row.name), row.shown);
    }
}

TEST(NamedThread, ExceptionEndsTheThreadWithoutEndingTheProgram) {
    std::atomic<bool> ran{false};
    std::thread thread = StartNamedThread("orvx-throws", [&ran] {
        ran = true;
        throw std::runtime_error("lost");
    });
    thread.join();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace orvx
