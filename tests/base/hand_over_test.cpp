/*
 * Tests the HandOver protocol between a worker that calls Wait and a receiver that calls Claim and
 * then Complete. Wait returns true only after a claimed hand-over completes. A Cancel before Claim
 * makes both Wait and Claim fail, while a Cancel after Claim still waits for Complete.
 */
#include "base/hand_over.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvx {
namespace {

TEST(HandOver, WorkerWaitsUntilTheReceiverCompletes) {
    // The shared_ptr keeps the object alive for the receiver thread, whichever side finishes
    // first.
    auto handOver = std::make_shared<HandOver>();
    std::atomic<bool> served{false};
    std::thread receiver([handOver, &served] {
        ASSERT_TRUE(handOver->Claim());
        served = true;
        handOver->Complete();
    });
    // The receiver may claim before or after Wait starts; both orders must end in true.
    EXPECT_TRUE(handOver->Wait());
    EXPECT_TRUE(served);
    receiver.join();
}

TEST(HandOver, CancelledBeforeTheReceiverClaimsItReturnsAtOnceAndIsNeverServed) {
    HandOver handOver;
    handOver.Cancel();
    EXPECT_FALSE(handOver.Wait());
    EXPECT_FALSE(handOver.Claim());
    handOver.Complete();  // a receiver that completes anyway changes nothing
    EXPECT_FALSE(handOver.Wait());
}

TEST(HandOver, CancelFromAnotherThreadEndsAWorkerBlockedInWait) {
    auto handOver = std::make_shared<HandOver>();
    // Cancel may arrive before Wait starts or while Wait is blocked; both cases must return false.
    std::thread stopper([handOver] { handOver->Cancel(); });
    EXPECT_FALSE(handOver->Wait());
    stopper.join();
}

TEST(HandOver, ClaimedHandOverIsWaitedForDespiteACancel) {
    auto handOver = std::make_shared<HandOver>();
    ASSERT_TRUE(handOver->Claim());
    // After a successful Claim, Cancel only blocks further claims; Wait still waits for Complete.
    handOver->Cancel();
    EXPECT_FALSE(handOver->Claim());
    std::atomic<bool> served{false};
    std::thread receiver([handOver, &served] {
        served = true;
        handOver->Complete();
    });
    EXPECT_TRUE(handOver->Wait());
    EXPECT_TRUE(served);
    receiver.join();
}

}  // namespace
}  // namespace orvx
