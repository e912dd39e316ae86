// CheckAvi and RepairAvi: recordings cut short by kill -9 or truncation, finalised files left
// alone, and damaged files named for what is wrong.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "media/avi_repair.h"
#include "media/avi_writer.h"
#include "media_test_support.h"

namespace orvx {
namespace {

using test::ReadBytes;
using test::U32At;

class AviRepairTest : public ::testing::Test {
protected:
    void RecordAndKill(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
        const std::string error = test::RecordAndKill(path, frames);
        ASSERT_EQ(error, "");
    }

    std::vector<std::vector<uint8_t>> JpegFrames(int count) {
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(test::TestJpeg(160, 120, uint8_t(i)));
        return frames;
    }

    test::TempDir dir_;
};

TEST_F(AviRepairTest, KilledRecordingIsRecoveredFrameForFrameAndPlays) {
    const std::string path = dir_.File("killed.avi");
    const auto frames = JpegFrames(6);
    RecordAndKill(path, frames);

    const AviCheck before = CheckAvi(path);
    EXPECT_FALSE(before.consistent);
    EXPECT_FALSE(before.finalised);
    EXPECT_EQ(before.frames, 6u);
    EXPECT_NE(before.problem.find("not finalised"), std::string::npos) << before.problem;

    const AviRepair repair = RepairAvi(path);
    ASSERT_TRUE(repair.ok) << repair.error;
    EXPECT_FALSE(repair.wasFinalised);
    EXPECT_EQ(repair.framesRecovered, 6u);

    const AviCheck after = CheckAvi(path);
    EXPECT_TRUE(after.consistent) << after.problem;
    EXPECT_TRUE(after.finalised);
    EXPECT_EQ(after.frames, 6u);
    EXPECT_EQ(after.width, 160);
    EXPECT_EQ(after.height, 120);
    EXPECT_EQ(after.codec, "MJPG");
    const test::Probe probe = test::FfprobeVideo(path);
    ASSERT_TRUE(probe.ran) << probe.error;
    EXPECT_EQ(probe.Field("nb_read_frames"), "6");
    EXPECT_EQ(probe.Field("codec_name"), "mjpeg");
    EXPECT_EQ(probe.Field("r_frame_rate"), "16/1");

    // The rebuilt index marks every frame as a key frame, as the recorder's own does.
    const auto bytes = test::ReadBytes(path);
    const size_t indexAt = bytes.size() - 8 - 16 * 6;
    ASSERT_EQ(test::FourccAt(bytes, indexAt), "idx1");
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(test::U32At(bytes, indexAt + 8 + 16 * i + 4), 0x10u) << "entry " << i;
}

// Truncation points in a killed recording of frames of 1001, 2000 and 1500 bytes, whose chunks
// start at 2048, 3058 and 5066 and end at 6574.
TEST_F(AviRepairTest, TruncatedRecordingKeepsEveryCompleteFrameAndCutsTheRest) {
    struct Row {
        const char* what;
        uint64_t truncateTo;
        uint32_t frames;
        uint64_t moviEnd;  // where the index goes
    };
    const Row rows[] = {
        {"header only", 2048, 0, 2048},
        {"inside a chunk header", 3058 + 4, 1, 3058},
        {"inside the frame data", 3058 + 8 + 1000, 1, 3058},
        {"at a chunk boundary", 5066, 2, 5066},
        {"all frames", 6574, 3, 6574},
        {"missing only the pad byte", 3057, 1, 3058},
    };
    const std::vector<std::vector<uint8_t>> frames = {
        test::PatternBytes(1001, 1), test::PatternBytes(2000, 2), test::PatternBytes(1500, 3)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir_.File("cut.avi");
        RecordAndKill(path, frames);
        std::filesystem::resize_file(path, row.truncateTo);

        const AviRepair repair = RepairAvi(path);
        ASSERT_TRUE(repair.ok) << repair.error;
        EXPECT_EQ(repair.framesRecovered, row.frames);
        const auto b = ReadBytes(path);
        EXPECT_EQ(b.size(), row.moviEnd + 8 + 16 * row.frames);
        EXPECT_EQ(U32At(b, 4), b.size() - 8);
        EXPECT_EQ(U32At(b, 2040), row.moviEnd - 2044);
        EXPECT_EQ(U32At(b, 48), row.frames);
        const AviCheck check = CheckAvi(path);
        EXPECT_TRUE(check.consistent) << check.problem;
        EXPECT_EQ(check.fps, 16.0);
    }
}

TEST_F(AviRepairTest, RecordingKilledBetweenIndexAndHeaderStopsAtTheIndex) {
    const std::string path = dir_.File("late.avi");
    RecordAndKill(path, {test::PatternBytes(100, 1), test::PatternBytes(101, 2)});
    auto bytes = ReadBytes(path);
    // What Close had written before the final header: idx1 with two entries.
    const uint8_t index[] = {'i', 'd', 'x', '1', 32, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(index), std::end(index));
    bytes.resize(bytes.size() + 32, 0);
    test::WriteBytes(path, bytes);

    const AviRepair repair = RepairAvi(path);
    ASSERT_TRUE(repair.ok) << repair.error;
    EXPECT_EQ(repair.framesRecovered, 2u);
    EXPECT_TRUE(CheckAvi(path).consistent);
}

TEST_F(AviRepairTest, FinalisedRecordingIsLeftUntouched) {
    const std::string path = dir_.File("done.avi");
    auto writer = AviWriter::Open(path);
    ASSERT_NE(writer, nullptr);
    writer->SetVideo(160, 120, 16.0, "MJPG");
    const auto frame = test::PatternBytes(777, 1);
    writer->WriteFrame(frame.data(), 777);
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
    const auto before = ReadBytes(path);

    const AviRepair repair = RepairAvi(path);
    EXPECT_TRUE(repair.ok) << repair.error;
    EXPECT_TRUE(repair.wasFinalised);
    EXPECT_EQ(repair.framesRecovered, 1u);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(AviRepairTest, CheckNamesWhatIsWrongWithADamagedFile) {
    struct Row {
        const char* what;
        size_t offset;  // where a 32-bit value is replaced; 0 for none
        uint32_t value;
        const char* problemMentions;
    };
    // A finalised file with frames of 1001, 2000 and 1500 bytes (see the worked example).
    const Row rows[] = {
        {"RIFF size", 4, 7000, "RIFF size"},
        {"total frames", 48, 2, "header counts"},
        {"stream length", 140, 4, "header counts"},
        {"index offset", 6574 + 8 + 16 + 8, 3060, "index entry 1"},
        {"index size", 6574 + 8 + 32 + 12, 1499, "index entry 2"},
        {"index length", 6578, 32, "index lists 2"},
        {"chunk id", 3058, 0x78787878, "not a video frame"},
        {"has-index flag", 44, 0x100, "no index"},
        {"movi size", 2040, 4000, "movi list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir_.File("damaged.avi");
        auto writer = AviWriter::Open(path);
        ASSERT_NE(writer, nullptr);
        writer->SetVideo(160, 120, 16.0, "MJPG");
        for (uint32_t size : {1001u, 2000u, 1500u}) {
            const auto f = test::PatternBytes(size, 1);
            writer->WriteFrame(f.data(), size);
        }
        ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
        ASSERT_TRUE(CheckAvi(path).consistent);
        auto bytes = ReadBytes(path);
        for (int i = 0; i < 4; ++i)
            bytes[row.offset + i] = uint8_t(row.value >> (8 * i));
        test::WriteBytes(path, bytes);

        const AviCheck check = CheckAvi(path);
        EXPECT_FALSE(check.consistent);
        EXPECT_TRUE(check.finalised);
        EXPECT_NE(check.problem.find(row.problemMentions), std::string::npos) << check.problem;
        EXPECT_EQ(check.problem.find('\n'), std::string::npos);
        const AviRepair repair = RepairAvi(path);
        EXPECT_FALSE(repair.ok);
        EXPECT_TRUE(repair.wasFinalised);
        EXPECT_EQ(ReadBytes(path), bytes) << "a finalised file is never changed";
    }
}

TEST_F(AviRepairTest, FilesThatAreNoRecordingAreRefusedAndKept) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* problemMentions;
    };
    std::vector<uint8_t> wave(4096, 0);
    std::copy_n("RIFF\0\0\0\0WAVE", 12, wave.begin());
    const Row rows[] = {
        {"empty file", {}, "shorter than"},
        {"short file", test::PatternBytes(100, 1), "shorter than"},
        {"random bytes", test::PatternBytes(5000, 1), "not an AVI"},
        {"zeros", std::vector<uint8_t>(3000, 0), "not an AVI"},
        {"another RIFF file", wave, "not an AVI"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir_.File("other.bin");
        test::WriteBytes(path, row.bytes);
        const AviCheck check = CheckAvi(path);
        EXPECT_FALSE(check.consistent);
        EXPECT_NE(check.problem.find(row.problemMentions), std::string::npos) << check.problem;
        const AviRepair repair = RepairAvi(path);
        EXPECT_FALSE(repair.ok);
        EXPECT_NE(repair.error.find(row.problemMentions), std::string::npos) << repair.error;
        EXPECT_EQ(ReadBytes(path), row.bytes);
    }
    const AviCheck missing = CheckAvi(dir_.File("missing.avi"));
    EXPECT_NE(missing.problem.find("cannot open"), std::string::npos) << missing.problem;
    EXPECT_FALSE(RepairAvi(dir_.path().string()).ok) << "a folder is no recording";
}

}  // namespace
}  // namespace orvx
