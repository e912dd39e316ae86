/*
 * Tests TerminationSignals: while an instance lives, SIGTERM, SIGINT and SIGHUP raised in the
 * process reach its callback in the order raised instead of ending the test, and a signal ignored
 * beforehand stays ignored and undelivered, even after the instance is gone.
 */
#include "app/termination_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <csignal>
#include <vector>

#include "tests/support/serve_events.h"

namespace orvx {
namespace {

TEST(TerminationSignals, DeliversTermIntAndHupToTheUiThreadInsteadOfEndingTheProcess) {
    test::CoreApplication();
    std::vector<int> delivered;
    TerminationSignals bridge([&](int number) { delivered.push_back(number); });
    ASSERT_TRUE(bridge.Installed());

    raise(SIGTERM);
    raise(SIGINT);
    raise(SIGHUP);  // the terminal was closed
    test::ServeUntil([&] { return delivered.size() >= 3; });
    EXPECT_EQ(delivered, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
}

// "nohup orvx": a signal the process was started with ignored stays ignored.
TEST(TerminationSignals, LeavesASignalIgnoredAtStartIgnored) {
    test::CoreApplication();
    // Set ignored before the bridge exists, as nohup leaves it.
    signal(SIGHUP, SIG_IGN);
    std::vector<int> delivered;
    {
        TerminationSignals bridge([&](int number) { delivered.push_back(number); });
        ASSERT_TRUE(bridge.Installed());
        raise(SIGHUP);
        raise(SIGTERM);
        test::ServeUntil([&] { return !delivered.empty(); });
        // A further 50 ms of events leaves room for a late SIGHUP delivery to show up before the
        // check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(delivered, (std::vector<int>{SIGTERM}));
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    // Puts the default back for later tests in this process.
    signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace orvx
