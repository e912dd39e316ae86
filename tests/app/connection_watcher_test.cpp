// The watcher against a scripted camera: probes answer from a queue or a standing value, and
// the "window" applies transitions as the real one does (only from the kind it expects).
#include "app/connection_watcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace orvx {
namespace {

using namespace std::chrono_literals;
using Kind = SourceKind;

// Checks the predicate about once a millisecond until it holds or the limit (ten seconds by
// default) passes. It returns false on timeout, so ASSERT_TRUE turns a hang into a failure.
template <typename Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Stands in for the camera's probe, which the watcher calls from its own thread while the test
// changes the answers. So the queue is guarded by the mutex and the other members are atomic.
class ScriptedCamera {
public:
    // Answers the next scripted probes first, then the standing value.
    void Script(std::initializer_list<bool> answers) {
        std::lock_guard guard(lock_);
        scripted_.insert(scripted_.end(), answers);
    }
    void SetPresent(bool present) { present_ = present; }

    // Scripted answers are used up first, in order; once the queue is empty each call returns the
    // standing value.
    bool Probe() {
        // Every call is counted, scripted ones too, so tests can bound how often the watcher
        // probed.
        ++probes;
        std::lock_guard guard(lock_);
        if (!scripted_.empty()) {
            const bool answer = scripted_.front();
            scripted_.pop_front();
            return answer;
        }
        return present_;
    }

    std::atomic<int> probes{0};

private:
    std::mutex lock_;
    std::deque<bool> scripted_;
    std::atomic<bool> present_{false};
};

// Imitates the main window's record of the current source. Each transition is a compare_exchange,
// so a report from the watcher thread cannot overwrite a kind the test thread set in the meantime.
struct FakeWindow {
    std::atomic<Kind> kind{Kind::None};
    std::atomic<int> connectedReports{0};
    std::atomic<int> lostReports{0};
    std::atomic<int> infoLoads{0};
    std::atomic<bool> usbTakesOverBeforeReport{false};

    // Setting usbTakesOverBeforeReport makes the kind Usb just before the exchange; the exchange
    // then fails with expected Usb, and false is returned with nothing counted. From None the kind
    // moves to Wifi and the report counts.
    bool Connected() {
        if (usbTakesOverBeforeReport) {
            kind = Kind::Usb;
        }
        Kind expected = Kind::None;
        // If the kind is already Wifi the exchange fails but leaves Wifi in expected, so that
        // report still counts and returns true; any other kind refuses.
        if (!kind.compare_exchange_strong(expected, Kind::Wifi) && expected != Kind::Wifi) {
            return false;
        }
        ++connectedReports;
        return true;
    }
    // Only a move from Wifi to None counts a loss; a loss reported while the kind is None or Usb
    // changes nothing.
    void Lost() {
        Kind expected = Kind::Wifi;
        if (kind.compare_exchange_strong(expected, Kind::None)) {
            ++lostReports;
        }
    }
};

// The lambdas follow the order of Hooks' members: probe, load information, read the kind, report
// connected, report lost. Each one captures the camera or window by reference, so both must
// outlive the watcher.
ConnectionWatcher::Hooks HooksFor(ScriptedCamera& camera, FakeWindow& window) {
    return {
        [&camera] { return camera.Probe(); },
        [&window] { ++window.infoLoads; },
        [&window] { return window.kind.load(); },
        [&window] { return window.Connected(); },
        [&window] { window.Lost(); },
    };
}

// No script and a standing false: every probe fails, so nothing may be reported and the kind stays
// None however many cycles pass.
TEST(ConnectionWatcher, KeepsProbingEveryCycleWhileNoCameraAnswers) {
    ScriptedCamera camera;
    FakeWindow window;
    // A 2 ms interval keeps each cycle short, so waits of several cycles finish quickly.
    ConnectionWatcher watcher(HooksFor(camera, window), 2ms);
    ASSERT_TRUE(WaitFor([&] { return watcher.Cycles() >= 5; }));
    watcher.Stop();
    EXPECT_GE(camera.probes.load(), 5);
    EXPECT_EQ(window.connectedReports, 0);
    EXPECT_EQ(window.lostReports, 0);
    EXPECT_EQ(window.kind, Kind::None);
}

TEST(ConnectionWatcher, ReportsACameraThatAppearsOnceAfterLoadingItsInformation) {
    ScriptedCamera camera;
    FakeWindow window;
    ConnectionWatcher watcher(HooksFor(camera, window), 2ms);
    ASSERT_TRUE(WaitFor([&] { return watcher.Cycles() >= 2; }));
    camera.SetPresent(true);
    ASSERT_TRUE(WaitFor([&] { return window.connectedReports == 1; }));
    // The cycle count is read after the report so that five more full cycles can be seen to add no
    // second report.
    const uint64_t seen = watcher.Cycles();
    ASSERT_TRUE(WaitFor([&] { return watcher.Cycles() >= seen + 5; }));
    watcher.Stop();
    EXPECT_EQ(window.kind, Kind::Wifi);
    EXPECT_EQ(window.connectedReports, 1) << "a camera that stays is reported once";
    EXPECT_EQ(window.infoLoads, 1);
}

// Trace of the script: the first true answers cycle 1 (the kind is already Wifi, so it counts).
// Three pairs of false then true follow, each a later cycle whose first probe fails and whose
// second answers. After that the standing true answers every probe.
TEST(ConnectionWatcher, CountsAWifiCameraLostOnlyWhenBothProbesOfACycleFail) {
    ScriptedCamera camera;
    FakeWindow window;
    window.kind = Kind::Wifi;  // as the loading window's probe leaves it
    camera.SetPresent(true);
    // Cycle 1 connects; then each later cycle has one failed probe followed by an answer.
    camera.Script({true, false, true, false, true, false, true});
    ConnectionWatcher watcher(HooksFor(camera, window), 2ms);
    // By the sixth cycle the script is used up and no cycle has had two failures, so no loss.
    ASSERT_TRUE(WaitFor([&] { return watcher.Cycles() >= 6; }));
    EXPECT_EQ(window.lostReports, 0);
    EXPECT_EQ(window.kind, Kind::Wifi);

    camera.SetPresent(false);
    // With the standing value false both probes of the next cycle fail, which gives one loss.
    // Three more cycles show it is not counted again, since the kind is now None.
    ASSERT_TRUE(WaitFor([&] { return window.lostReports == 1; }));
    const uint64_t seen = watcher.Cycles();
    ASSERT_TRUE(WaitFor([&] { return watcher.Cycles() >= seen + 3; }));
    watcher.Stop();
    EXPECT_EQ(window.lostReports, 1);
    EXPECT_EQ(window.kind, Kind::None);
}

TEST(ConnectionWatcher, ReportsACameraFoundAgainAfterItWasLost) {
    ScriptedCamera camera;
    FakeWindow window;
    camera.SetPresent(true);
    ConnectionWatcher watcher(HooksFor(camera, window), 2ms);
    ASSERT_TRUE(WaitFor([&] { return window.connectedReports == 1; }));
    camera.SetPresent(false);
    ASSERT_TRUE(WaitFor([&] { return window.lostReports == 1; }));
    camera.SetPresent(true);
    ASSERT_TRUE(WaitFor([&] { return window.connectedReports == 2; }));
    watcher.Stop();
    EXPECT_EQ(window.infoLoads, 2);
}

// Here the window itself drops the source to None while the probe keeps answering. The test
// expects a second connected report, with no loss counted.
TEST(ConnectionWatcher, ReportsACameraThatAnswersAgainAfterTheWindowCountedItLost) {
    ScriptedCamera camera;
    FakeWindow window;
    camera.SetPresent(true);
    ConnectionWatcher watcher(HooksFor(camera, window), 2ms);
    ASSERT_TRUE(WaitFor([&] { return window.connectedReports == 1; }));
    // The window's own stream watch gives the camera up; getInfo never stopped answering.
    window.kind = Kind::None;
    EXPECT_TRUE(WaitFor([&] { return window.connectedReports == 2; }));
    EXPECT_EQ(window.kind.load(), Kind::Wifi);
    watcher.Stop();
    EXPECT_EQ(window.lostReports, 0);
}

// The first connected report finds the kind switched to Usb and is refused, so the kind stays Usb
// and no report is counted.
TEST(ConnectionWatcher, NeitherProbesNorOverwritesAUsbCamera) {
    ScriptedCamera camera;
    FakeWindow window;
    camera.SetPresent(true);
    window.usbTakesOverBeforeReport = true;  // a USB camera connects while the probe runs
    ConnectionWatcher watcher(HooksFor(camera, window), 2ms);
    ASSERT_TRUE(WaitFor([&] { return window.kind == Kind::Usb; }));
    // Read once the kind is Usb. A cycle may already have started its probe, which is why one more
    // probe is allowed below.
    const int probesAtTakeOver = camera.probes;
    const uint64_t seen = watcher.Cycles();
    ASSERT_TRUE(WaitFor([&] { return watcher.Cycles() >= seen + 5; }));
    watcher.Stop();
    EXPECT_EQ(window.kind, Kind::Usb);
    EXPECT_EQ(window.connectedReports, 0);
    EXPECT_LE(camera.probes, probesAtTakeOver + 1) << "a USB source needs no WiFi probes";
}

// The probe blocks until the releaser lets it go, and the releaser waits for StopRequested. Stop
// can therefore return only if it waits for the probe that is running. The connected and lost
// hooks both count into reports, which must stay zero.
TEST(ConnectionWatcher, StopWaitsForTheProbeInFlightAndReportsNothingAfterIt) {
    std::atomic<bool> probeStarted{false};
    std::atomic<bool> releaseProbe{false};
    std::atomic<int> reports{0};
    ConnectionWatcher::Hooks hooks{
        [&] {
            probeStarted = true;
            while (!releaseProbe) {
                std::this_thread::sleep_for(1ms);
            }
            return true;
        },
        [] {},
        [] { return Kind::None; },
        [&] {
            ++reports;
            return true;
        },
        [&] { ++reports; },
    };
    ConnectionWatcher watcher(std::move(hooks), 2ms);
    ASSERT_TRUE(WaitFor([&] { return probeStarted.load(); }));
    std::thread releaser([&] {
        // The probe ends only once Stop is under way.
        EXPECT_TRUE(WaitFor([&] { return watcher.StopRequested(); }));
        releaseProbe = true;
    });
    // Blocks while the probe spins; it returns only after the releaser has set releaseProbe.
    watcher.Stop();
    EXPECT_TRUE(releaseProbe) << "Stop returned while the probe was still running";
    EXPECT_EQ(reports, 0);
    // The releaser refers to the watcher, so it is joined before the watcher is destroyed at the
    // end of the scope.
    releaser.join();
}

}  // namespace
}  // namespace orvx
