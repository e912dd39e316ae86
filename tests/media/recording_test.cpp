// Recording: start, frames, stop, rollover at the size limit, and frame writes racing stop.
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "capture/media/avi_repair.h"
#include "capture/media/recording.h"
#include "capture/media/text.h"
#include "media_test_support.h"

namespace orvx {
namespace {

// "YYYY-MM-DD hh-mm_ss_mmm.avi", the shape RecordingPath gives a name.
bool IsTimeName(const std::string& name) {
    const std::string shape = "dddd-dd-dd dd-dd_dd_ddd.avi";
    if (name.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        if (shape[i] == 'd' ? !digit : name[i] != shape[i])
            return false;
    }
    return true;
}

std::vector<std::string> AviFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".avi")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class RecordingTest : public ::testing::Test {
protected:
    std::u16string WidePath(const std::string& name) { return AnsiToWide(dir_.File(name)); }

    test::TempDir dir_;
    Recording recording_;
    const std::vector<uint8_t> jpeg_ = test::TestJpeg(160, 120, 1);
};

TEST_F(RecordingTest, RecordsFramesIntoAFinalisedFile) {
    ASSERT_TRUE(recording_.Start(WidePath("a.avi"), 160, 120));
    EXPECT_TRUE(recording_.IsRecording());
    EXPECT_EQ(recording_.Path(), WidePath("a.avi"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    EXPECT_EQ(recording_.FramesWritten(), 4u);
    recording_.Stop();
    EXPECT_FALSE(recording_.IsRecording());
    EXPECT_EQ(recording_.Path(), u"");
    EXPECT_FALSE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));

    const AviCheck check = CheckAvi(dir_.File("a.avi"));
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, 4u);
    EXPECT_EQ(check.fps, 16.0);
    EXPECT_EQ(check.codec, "MJPG");
    EXPECT_EQ(check.width, 160);
    recording_.Stop();  // a second stop does nothing
}

TEST_F(RecordingTest, StartFailsInAMissingFolderAndLeavesRecordingOff) {
    EXPECT_FALSE(recording_.Start(WidePath("no/such/folder.avi"), 160, 120));
    EXPECT_FALSE(recording_.IsRecording());
    EXPECT_FALSE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
}

TEST_F(RecordingTest, StartingAgainFinalisesTheRunningFile) {
    ASSERT_TRUE(recording_.Start(WidePath("first.avi"), 160, 120));
    ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    ASSERT_TRUE(recording_.Start(WidePath("second.avi"), 160, 120));
    EXPECT_EQ(recording_.FramesWritten(), 0u);
    EXPECT_TRUE(CheckAvi(dir_.File("first.avi")).consistent);
}

TEST_F(RecordingTest, FullFileRollsOverToANewFileNamedFromTheLocalTime) {
    // Room for exactly three frames per file (see AviWriter::HasRoomFor).
    const auto chunk = uint32_t(8 + jpeg_.size() + (jpeg_.size() & 1));
    recording_.SetSizeLimitForTesting(2048 + 2 * chunk + uint32_t(jpeg_.size()) + 16 * 4);
    ASSERT_TRUE(recording_.Start(WidePath("start.avi"), 160, 120));
    std::set<std::u16string> paths;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size())) << "frame " << i;
        paths.insert(recording_.Path());
    }
    recording_.Stop();

    EXPECT_EQ(paths.size(), 4u);
    uint32_t total = 0;
    for (const std::string& file : AviFilesIn(dir_.path())) {
        SCOPED_TRACE(file);
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_TRUE(name == "start.avi" || IsTimeName(name));
        const AviCheck check = CheckAvi(file);
        EXPECT_TRUE(check.consistent) << check.problem;
        total += check.frames;
        const test::Probe probe = test::FfprobeVideo(file);
        ASSERT_TRUE(probe.ran) << probe.error;
        EXPECT_EQ(probe.Field("nb_read_frames"), std::to_string(check.frames));
        EXPECT_EQ(probe.Field("r_frame_rate"), "16/1");
    }
    EXPECT_EQ(AviFilesIn(dir_.path()).size(), 4u);
    EXPECT_EQ(total, 10u) << "no frame is lost at a rollover";
}

TEST_F(RecordingTest, FrameTooLargeForAnyFileIsRefusedWithoutRollingOver) {
    recording_.SetSizeLimitForTesting(2048 + 1000);
    ASSERT_TRUE(recording_.Start(WidePath("big.avi"), 160, 120));
    const auto big = test::PatternBytes(2000, 1);
    EXPECT_FALSE(recording_.WriteFrame(big.data(), big.size()));
    EXPECT_EQ(recording_.Path(), WidePath("big.avi"));
    EXPECT_TRUE(recording_.WriteFrame(jpeg_.data(), 500)) << "a frame that fits still goes in";
    recording_.Stop();
    EXPECT_EQ(AviFilesIn(dir_.path()).size(), 1u);
}

// The producer writes frames as fast as it can while the owner stops and restarts; every file
// must come out finalised (a frame never lands in a writer being closed).
TEST_F(RecordingTest, FrameWritesNeverOverlapStopOrRestart) {
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    std::thread producer([&] {
        while (!done.load()) {
            if (recording_.WriteFrame(jpeg_.data(), jpeg_.size()))
                ++written;
        }
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(recording_.Start(WidePath("race" + std::to_string(i) + ".avi"), 160, 120));
        while (written.load() < (i + 1) * 3)
            std::this_thread::yield();
        if (i % 2 == 0)
            recording_.Stop();
    }
    recording_.Stop();
    done = true;
    producer.join();

    uint32_t total = 0;
    for (const std::string& file : AviFilesIn(dir_.path())) {
        const AviCheck check = CheckAvi(file);
        EXPECT_TRUE(check.consistent) << file << ": " << check.problem;
        total += check.frames;
    }
    EXPECT_EQ(total, uint32_t(written.load()));
}

}  // namespace
}  // namespace orvx
