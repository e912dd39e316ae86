/*
 * Checks that OwnerThreadQueue runs calls posted from another thread on the thread that created
 * it, once that thread serves its Qt events. Calls are expected to run in the order they were
 * posted. Calls still waiting when the queue is destroyed are dropped without running.
 */
#include "base/owner_thread_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/serve_events.h"

namespace orvx {
namespace {

using test::ServeUntil;

TEST(OwnerThreadQueue, RunsCallsFromOtherThreadsOnItsOwnerInTheOrderPosted) {
    // Made before the queue, so the owner thread has events to serve.
    test::CoreApplication();
    OwnerThreadQueue queue;
    std::vector<int> ran;  // touched by the owner thread only
    std::vector<std::thread::id> threads;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            queue.Post([&, i] {
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
    });
    // Joining first ensures all 100 calls are queued before any of them can run.
    poster.join();
    ASSERT_TRUE(ServeUntil([&] { return ran.size() == 100; }));
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ran[i], i);
        EXPECT_EQ(threads[i], std::this_thread::get_id());
    }
    // Waiting counts calls that were posted but have not run yet; it must return to zero.
    EXPECT_EQ(queue.Waiting(), 0u);
}

TEST(OwnerThreadQueue, CallsLeftWhenItGoesAreDestroyedWithoutRunning) {
    test::CoreApplication();
    auto alive = std::make_shared<int>(0);
    std::atomic<bool> ran{false};
    {
        OwnerThreadQueue queue;
        std::thread poster([&] { queue.Post([alive, &ran] { ran = true; }); });
        poster.join();
        EXPECT_EQ(queue.Waiting(), 1u);
        // Two owners, the test and the lambda's captured copy, show that the queue still holds the
        // call.
        EXPECT_EQ(alive.use_count(), 2);
    }
    EXPECT_EQ(alive.use_count(), 1) << "the waiting call was destroyed with the queue";
    // Serving events after the queue is gone must not run the dropped call.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvx
