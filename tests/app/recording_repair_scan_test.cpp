// Recordings cut short by a crash are found and repaired; finished ones, fresh ones and
// foreign files are left alone.
#include "app/recording_repair_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "media/avi_repair.h"
#include "media/avi_writer.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> TinyJpegLikeFrame(size_t length) {
    std::vector<uint8_t> frame(length, 0x55);
    frame[0] = 0xFF, frame[1] = 0xD8, frame[length - 2] = 0xFF, frame[length - 1] = 0xD9;
    return frame;
}

void WriteFrames(AviWriter& writer, int frames) {
    const std::vector<uint8_t> frame = TinyJpegLikeFrame(5000);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(writer.WriteFrame(frame.data(), static_cast<uint32_t>(frame.size())), 0);
    }
}

void WriteFinishedRecording(const fs::path& path, int frames) {
    auto writer = AviWriter::Open(path.string());
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->SetVideo(640, 480, 16.0, "MJPG"), 0);
    WriteFrames(*writer, frames);
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
}

// The file as a crash leaves it: a copy taken while its writer still has it open (provisional
// header, frames, no index). No child process: forking a threaded process upsets sanitizers.
void WriteCutShortRecording(const fs::path& path, int frames) {
    const fs::path writing = path.string() + ".writing";
    auto writer = AviWriter::Open(writing.string());
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->SetVideo(640, 480, 16.0, "MJPG"), 0);
    WriteFrames(*writer, frames);
    fs::copy_file(writing, path);
    AviWriter::Close(std::move(writer));
    fs::remove(writing);
}

class RecordingRepairScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("orvx-repair-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(RecordingRepairScanTest, RepairsACutShortRecordingAndLeavesFinishedOnesAlone) {
    WriteCutShortRecording(folder_ / "2024-03-05 07-08_09_010.avi", 7);
    WriteFinishedRecording(folder_ / "2024-03-05 07-00_00_000.avi", 3);
    std::ofstream(folder_ / "notes.txt") << "not a recording";
    ASSERT_FALSE(CheckAvi((folder_ / "2024-03-05 07-08_09_010.avi").string()).finalised);

    const std::vector<RepairedRecording> repaired = RepairUnfinishedRecordings(folder_);

    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].path, (folder_ / "2024-03-05 07-08_09_010.avi").string());
    EXPECT_TRUE(repaired[0].ok) << repaired[0].error;
    EXPECT_EQ(repaired[0].framesRecovered, 7u);
    const AviCheck check = CheckAvi(repaired[0].path);
    EXPECT_TRUE(check.finalised);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, 7u);
}

// A recording whose writer still holds it is left alone however long ago it was last written
// (its camera may be paused); a file cut short a moment ago is repaired at once, and so is the
// held one as soon as its writer is gone without finishing it (as a crash leaves it).
TEST_F(RecordingRepairScanTest, RepairsAtOnceEveryFileThatNoWriterHolds) {
    const fs::path running = folder_ / "running.avi";
    auto writer = AviWriter::Open(running.string());
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->SetVideo(640, 480, 16.0, "MJPG"), 0);
    WriteFrames(*writer, 4);
    fs::last_write_time(running, fs::file_time_type::clock::now() - std::chrono::hours(1));
    WriteCutShortRecording(folder_ / "crashed.avi", 3);

    std::vector<RepairedRecording> repaired = RepairUnfinishedRecordings(folder_);
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].path, (folder_ / "crashed.avi").string());
    EXPECT_TRUE(repaired[0].ok) << repaired[0].error;
    const AviCheck held = CheckAvi(running.string());
    EXPECT_FALSE(held.finalised);
    EXPECT_TRUE(held.beingWritten);
    EXPECT_NE(held.problem.find("still being written"), std::string::npos) << held.problem;
    const AviRepair refused = RepairAvi(running.string());
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("still being written"), std::string::npos) << refused.error;

    writer.reset();  // the writer goes without Close: the file keeps its provisional header
    repaired = RepairUnfinishedRecordings(folder_);
    ASSERT_EQ(repaired.size(), 1u);
    EXPECT_EQ(repaired[0].path, running.string());
    EXPECT_TRUE(repaired[0].ok) << repaired[0].error;
    EXPECT_EQ(repaired[0].framesRecovered, 4u);
    EXPECT_TRUE(CheckAvi(running.string()).consistent);
}

TEST_F(RecordingRepairScanTest, AMissingFolderGivesNothingToRepair) {
    EXPECT_TRUE(RepairUnfinishedRecordings(folder_ / "absent").empty());
}

TEST_F(RecordingRepairScanTest, TheBackgroundScanReportsWhatItRepaired) {
    WriteCutShortRecording(folder_ / "cut.avi", 2);
    std::vector<RepairedRecording> reported;
    {
        RecordingRepairScan scan(folder_, [&](const auto& results) { reported = results; });
    }  // the destructor waits for the scan
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_TRUE(reported[0].ok);
    EXPECT_TRUE(CheckAvi((folder_ / "cut.avi").string()).finalised);
}

}  // namespace
}  // namespace orvx
