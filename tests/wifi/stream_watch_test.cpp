// The stream watch's verdicts over a clock the test moves by hand.
#include "wifi/stream_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orvx {
namespace {

using namespace std::chrono_literals;
using Verdict = StreamWatch::Verdict;

// Verdicts are compared as names, so a failing EXPECT_STREQ prints "Restart" against "Lost"
// instead of raw enum values; "?" covers any value outside the four cases.
const char* NameOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Flowing:
            return "Flowing";
        case Verdict::Waiting:
            return "Waiting";
        case Verdict::Restart:
            return "Restart";
        case Verdict::Lost:
            return "Lost";
    }
    return "?";
}

// Each case runs on a fresh watch with a 2000 ms stall limit and 3 restarts, reset to 0 frames at
// start; steps go in time order and each gives the frame count seen at that moment. In the third
// case the pictures at 2500 ms reset the count, so the stalls at 4500, 6500 and 8500 ms are three
// restarts and only the fourth, at 10500 ms, is Lost.
TEST(StreamWatch, RestartsAStalledStreamAndCallsTheCameraLostAfterRestartsInVain) {
    struct Step {
        std::chrono::milliseconds at;
        uint64_t frames;
        Verdict verdict;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"pictures keep coming",
         {{250ms, 5, Verdict::Flowing},
          {500ms, 9, Verdict::Flowing},
          {750ms, 9, Verdict::Waiting}}},
        {"a stall is restarted once the limit is over",
         {{1999ms, 0, Verdict::Waiting},
          {2000ms, 0, Verdict::Restart},
          {3999ms, 0, Verdict::Waiting}}},
        {"a restart that brings pictures starts the count afresh",
         {{2000ms, 0, Verdict::Restart},
          {2500ms, 3, Verdict::Flowing},
          {4500ms, 3, Verdict::Restart},
          {6500ms, 3, Verdict::Restart},
          {8500ms, 3, Verdict::Restart},
          {10500ms, 3, Verdict::Lost}}},
        {"three restarts in vain: lost, then watched afresh",
         {{2000ms, 0, Verdict::Restart},
          {4000ms, 0, Verdict::Restart},
          {6000ms, 0, Verdict::Restart},
          {8000ms, 0, Verdict::Lost},
          {9000ms, 0, Verdict::Waiting},
          {10000ms, 0, Verdict::Restart}}},
    };
    // Every step time is an offset from this point, so all checks in a case share one hand-moved
    // clock.
    const auto start = StreamWatch::Clock::time_point() + 1h;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamWatch watch(2000ms, 3);
        watch.Reset(0, start);
        for (const Step& step : c.steps) {
            SCOPED_TRACE("at " + std::to_string(step.at.count()) + " ms");
            EXPECT_STREQ(NameOf(watch.Check(step.frames, start + step.at)), NameOf(step.verdict));
        }
    }
}

// With a 1000 ms limit and one restart, the last picture comes at 300 ms, so the stall limit is
// reached at 1300 ms. Silence counts 500 ms from that restart, while StalledTime at 2300 ms runs
// the full 2000 ms back to the last picture.
TEST(StreamWatch, KeepsTheTimeOfTheLastPictureAcrossRestartsAndLoss) {
    const auto start = StreamWatch::Clock::time_point() + 1h;
    StreamWatch watch(1000ms, 1);
    watch.Reset(10, start);
    EXPECT_EQ(watch.Check(11, start + 300ms), Verdict::Flowing);
    EXPECT_FALSE(watch.Stalled(start + 1299ms));
    EXPECT_EQ(watch.Check(11, start + 1300ms), Verdict::Restart);
    EXPECT_TRUE(watch.Stalled(start + 1300ms));
    EXPECT_EQ(watch.Silence(start + 1800ms), 500ms);
    EXPECT_EQ(watch.Check(11, start + 2300ms), Verdict::Lost);
    EXPECT_EQ(watch.LastPictureAt(), start + 300ms);
    EXPECT_EQ(watch.StalledTime(start + 2300ms), 2000ms);
}

// What a recording misses: only silences that reached the stall limit count.
TEST(StreamWatch, AddsUpTheStallsButNotTheUsualWaitBetweenPictures) {
    const auto start = StreamWatch::Clock::time_point() + 1h;
    StreamWatch watch(1000ms, 3);
    watch.Reset(0, start);
    EXPECT_EQ(watch.Check(1, start + 900ms), Verdict::Flowing);  // slow, no stall
    EXPECT_EQ(watch.StalledTime(start + 900ms), 0ms);
    EXPECT_EQ(watch.Check(1, start + 1900ms), Verdict::Restart);
    EXPECT_EQ(watch.StalledTime(start + 2400ms), 1500ms);  // a stall that lasts counts to now
    EXPECT_EQ(watch.Check(2, start + 2500ms), Verdict::Flowing);
    EXPECT_EQ(watch.Check(3, start + 2600ms), Verdict::Flowing);
    EXPECT_EQ(watch.Check(3, start + 3600ms), Verdict::Restart);
    EXPECT_EQ(watch.Check(4, start + 4100ms), Verdict::Flowing);
    // 1600 ms is the silence from 900 to 2500 ms and 1500 ms the one from 2600 to 4100 ms; the 400
    // ms after the picture at 4100 ms is below the limit and adds nothing.
    EXPECT_EQ(watch.StalledTime(start + 4500ms), 1600ms + 1500ms);
    // By 9000 ms the silence since 4100 ms, 4900 ms, has passed the limit without any Check call
    // and is counted anyway.
    EXPECT_EQ(watch.StalledTime(start + 9000ms), 1600ms + 1500ms + 4900ms);
    // Reset clears the summed stall time along with the frame count.
    watch.Reset(4, start + 9000ms);
    EXPECT_EQ(watch.StalledTime(start + 9000ms), 0ms);
}

}  // namespace
}  // namespace orvx
