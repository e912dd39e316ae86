/*
 * Tests BlockingUiCall, which hands work from a worker thread to the thread that owns the
 * OwnerThreadQueue. Run blocks until that thread serves the work and returns 1, or until Cancel
 * releases it and returns 0; every Run after Cancel is refused.
 */
#include "app/blocking_ui_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/serve_events.h"

namespace orvx {
namespace {

using test::ServeUntil;

TEST(BlockingUiCall, RunsTheWorkOnTheUiThreadAndWaitsForIt) {
    test::CoreApplication();
    OwnerThreadQueue receiver;
    BlockingUiCall call(&receiver);
    std::thread::id ranOn;
    std::atomic<int> result{-1};
    std::thread worker([&] { result = call.Run([&] { ranOn = std::this_thread::get_id(); }); });
    // The work runs only while this thread serves its events, so the worker's Run cannot return
    // before this loop.
    ASSERT_TRUE(ServeUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(BlockingUiCall, CancelReleasesAWaitingWorkerAndTheWorkNeverRuns) {
    test::CoreApplication();
    OwnerThreadQueue receiver;
    BlockingUiCall call(&receiver);
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::thread worker([&] { result = call.Run([&] { ran = true; }); });
    // The UI thread does not serve its events: the worker stays blocked until Cancel.
    while (call.WaitingCalls() == 0)
        std::this_thread::yield();
    // Run has not returned, so the worker is still blocked waiting for the hand-over.
    EXPECT_EQ(result, -1);
    call.Cancel();
    worker.join();
    EXPECT_EQ(result, 0);
    QCoreApplication::processEvents();  // the stale hand-over is dropped when served
    EXPECT_FALSE(ran);
    EXPECT_FALSE(call.Run([&] { ran = true; })) << "after Cancel every Run is refused";
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvx
