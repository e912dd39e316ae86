// A recording plays at the speed it was taken: a file cut short declares the rate measured
// while it was written, and a pause of the camera is kept in the file's time (the last frame
// repeated by empty chunks) so that what follows does not play early.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/text.h"
#include "media/avi_repair.h"
#include "media/recording.h"
#include "media_test_support.h"

namespace orvx {
namespace {

using namespace std::chrono_literals;
using Clock = Recording::Clock;

// A clock the test moves by hand; the recording reads it for each frame.
class HandClock {
public:
    std::function<Clock::time_point()> Reader() const {
        return [now = now_] { return *now; };
    }
    void Advance(Clock::duration step) { *now_ += step; }

private:
    std::shared_ptr<Clock::time_point> now_ = std::make_shared<Clock::time_point>();
};

Clock::duration FrameInterval(double fps) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
}

class RecordingTimeTest : public ::testing::Test {
protected:
    void SetUp() override { recording_.SetClockForTesting(clock_.Reader()); }

    // count frames, the first at the clock's time, each next one interval later; the clock
    // stands on the last one afterwards.
    void WriteFrames(int count, Clock::duration interval) {
        for (int i = 0; i < count; ++i) {
            if (i > 0 || written_ > 0)
                clock_.Advance(interval);
            ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
            ++written_;
        }
    }

    // The file as a crash would leave it now: a copy taken while the recording writes it.
    std::string CopyAsCutShort(const std::string& name) {
        const std::string copy = dir_.File(name);
        std::filesystem::copy_file(WideToAnsi(recording_.Path()), copy);
        return copy;
    }

    test::TempDir dir_;
    HandClock clock_;
    Recording recording_;
    int written_ = 0;
    const std::vector<uint8_t> jpeg_ = test::TestJpeg(160, 120, 1);
};

double ProbedSeconds(const std::string& file) {
    const test::Probe probe = test::FfprobeVideo(file);
    EXPECT_TRUE(probe.ran) << probe.error;
    return std::atof(probe.Field("duration").c_str());
}

TEST_F(RecordingTimeTest, ARecordingCutShortPlaysAtTheRateItWasTaken) {
    struct Row {
        const char* name;
        double fps;
        int frames;
        const char* probedRate;
    };
    const Row rows[] = {
        {"92 frames at 30 fps", 30.0, 92, "30/1"},
        {"30 frames at 12.5 fps", 12.5, 30, "25/2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recording& recording = recording_;
        ASSERT_FALSE(
            recording.Begin(AnsiToWide(dir_.File(std::string(row.name) + ".avi")), 160, 120));
        written_ = 0;
        WriteFrames(row.frames, FrameInterval(row.fps));
        const std::string cut = CopyAsCutShort(std::string(row.name) + " cut.avi");
        recording.Stop();

        const AviRepair repair = RepairAvi(cut);
        ASSERT_TRUE(repair.ok) << repair.error;
        EXPECT_EQ(repair.framesRecovered, uint32_t(row.frames));
        const AviCheck check = CheckAvi(cut);
        EXPECT_TRUE(check.consistent) << check.problem;
        EXPECT_NEAR(check.fps, row.fps, row.fps * 1e-4);
        EXPECT_EQ(test::PlaybackProblems(cut, {"mjpeg", 160, 120, row.probedRate, row.frames}), "");
        EXPECT_NEAR(ProbedSeconds(cut), row.frames / row.fps, 1.0 / row.fps);
        clock_.Advance(10s);
    }
}

// Until a rate is measured (the first second) the provisional header declares the camera's
// own rate when it is known, else 16; so does a file of a single frame.
TEST_F(RecordingTimeTest, TheCamerasOwnRateIsDeclaredUntilOneIsMeasured) {
    struct Row {
        const char* name;
        double cameraFps;
        double declared;
    };
    const Row rows[] = {
        {"a 30 fps camera", 30.0, 30.0},
        {"a 25 fps camera", 25.0, 25.0},
        {"a camera that tells no rate", 0.0, 16.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_.File(std::string(row.name) + ".avi");
        ASSERT_FALSE(recording_.Begin(AnsiToWide(path), 160, 120, row.cameraFps));
        EXPECT_EQ(CheckAvi(path).fps, row.declared);
        written_ = 0;
        WriteFrames(1, {});
        const std::string cut = CopyAsCutShort(std::string(row.name) + " cut.avi");
        recording_.Stop();
        EXPECT_EQ(CheckAvi(path).fps, row.declared) << "a single frame";
        ASSERT_TRUE(RepairAvi(cut).ok);
        EXPECT_EQ(CheckAvi(cut).fps, row.declared) << "cut short after a single frame";
        clock_.Advance(10s);
    }
}

// 60 frames at 30 fps, 2 s without a frame, 60 frames, 2 s, 60 frames: 9.9 s from the first
// frame to the last. The file lasts as long, in the finished file and in one cut short in the
// middle, and both pass the check.
TEST_F(RecordingTimeTest, PausesOfTheCameraKeepTheirTimeInTheFile) {
    const std::string path = dir_.File("paused.avi");
    ASSERT_FALSE(recording_.Begin(AnsiToWide(path), 160, 120));
    const Clock::duration interval = FrameInterval(30.0);
    WriteFrames(60, interval);
    clock_.Advance(2s - interval);
    WriteFrames(60, interval);
    const std::string cut = CopyAsCutShort("paused cut.avi");
    clock_.Advance(2s - interval);
    WriteFrames(60, interval);
    recording_.Stop();
    EXPECT_EQ(recording_.Status().framesWritten, 180u) << "repeats are no pictures";

    const AviCheck check = CheckAvi(path);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, 180u);
    EXPECT_EQ(check.repeats, 2u * 59u) << "each pause is 60 frame times: its frame and 59 more";
    EXPECT_NEAR(check.fps, 30.0, 1e-3) << "the rate of the moving parts";
    EXPECT_NEAR(ProbedSeconds(path), 9.9 + 1.0 / 30, 1.0 / 30) << "first to last frame, and one";
    const test::Probe probe = test::FfprobeVideo(path);
    EXPECT_EQ(probe.Field("r_frame_rate"), "30/1");

    const AviRepair repair = RepairAvi(cut);
    ASSERT_TRUE(repair.ok) << repair.error;
    EXPECT_EQ(repair.framesRecovered, 120u);
    const AviCheck repaired = CheckAvi(cut);
    EXPECT_TRUE(repaired.consistent) << repaired.problem;
    EXPECT_EQ(repaired.repeats, 59u);
    EXPECT_NEAR(ProbedSeconds(cut), 59.0 / 30 + 2.0 + 59.0 / 30 + 1.0 / 30, 1.0 / 30);
}

// A camera paused for three hours: ten minutes of it are kept (18000 frame times at 30 fps),
// not a file swollen by repeats; and frames that came in a burst (a microsecond apart) get no
// more than 144000 repeats for a pause, whatever rate they seemed to come at.
TEST_F(RecordingTimeTest, AVeryLongPauseKeepsABoundedTime) {
    struct Row {
        const char* name;
        Clock::duration interval;
        int framesBefore;
        Clock::duration pause;
        uint32_t repeats;
        double fps;  // the file's, 0: not compared
    };
    const Row rows[] = {
        {"three hours at 30 fps", FrameInterval(30.0), 31, 3h, 600u * 30u - 1u, 30.0},
        {"ten minutes after a burst", 1us, 3, 600s, 144000u, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir_.File(std::string(row.name) + ".avi");
        ASSERT_FALSE(recording_.Begin(AnsiToWide(path), 160, 120));
        written_ = 0;
        WriteFrames(row.framesBefore, row.interval);
        clock_.Advance(row.pause);
        WriteFrames(1, {});
        recording_.Stop();
        const AviCheck check = CheckAvi(path);
        EXPECT_TRUE(check.consistent) << check.problem;
        EXPECT_EQ(check.frames, uint32_t(row.framesBefore + 1));
        EXPECT_EQ(check.repeats, row.repeats);
        if (row.fps > 0.0) {
            EXPECT_NEAR(check.fps, row.fps, 1e-3) << "the time not kept is not in the rate";
        }
        clock_.Advance(10s);
    }
}

// Frames that come a little late (a busy machine, a slow network) are no pause.
TEST_F(RecordingTimeTest, FramesALittleLateAreNoPause) {
    const std::string path = dir_.File("late.avi");
    ASSERT_FALSE(recording_.Begin(AnsiToWide(path), 160, 120));
    WriteFrames(30, FrameInterval(30.0));
    clock_.Advance(900ms);
    WriteFrames(30, FrameInterval(30.0));
    recording_.Stop();
    EXPECT_EQ(CheckAvi(path).repeats, 0u);
}

}  // namespace
}  // namespace orvx
