// CheckAvi and RepairAvi: recordings cut short by kill -9 or truncation, finalised files left
// alone, and damaged files named for what is wrong.
#include <fcntl.h>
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

namespace at = test::avi_at;
using test::ReadBytes;
using test::U32At;

class AviRepairTest : public ::testing::Test {
protected:
    // test::RecordAndKill returns an empty string once the recording was made and its writer
    // killed, otherwise the error, which the assertion prints.
    void RecordAndKill(const std::string& path, const std::vector<std::vector<uint8_t>>& frames) {
        const std::string error = test::RecordAndKill(path, frames);
        ASSERT_EQ(error, "");
    }

    test::TempDir dir_;
};

TEST_F(AviRepairTest, KilledRecordingIsRecoveredFrameForFrameAndPlays) {
    const std::string path = dir_.File("killed.avi");
    const auto frames = test::JpegFrames(6);
    RecordAndKill(path, frames);

    // Before repair, the check already counts all 6 frames from their chunks, but the file is
    // neither consistent nor finalised.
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
    // An empty result means the file plays as 6 MJPEG frames of 160 by 120 at 16 frames per
    // second.
    EXPECT_EQ(test::PlaybackProblems(path, {"mjpeg", 160, 120, "16/1", 6}), "");

    // The rebuilt index marks every frame as a key frame, as the recorder's own does.
    const auto bytes = test::ReadBytes(path);
    // The index is the last chunk, so it starts one chunk header plus six entries back from the
    // end.
    const auto index =
        test::IndexAt(bytes, bytes.size() - test::kChunkHeaderBytes - 6 * test::kIndexEntryBytes);
    ASSERT_EQ(index.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(index[i].flags, test::kKeyFrameFlag) << "entry " << i;
}

// Truncation points in a killed recording of the worked example's frames (1001, 2000 and 1500
// bytes), whose chunks start at 2048, 3058 and 5066 and end at 6574.
TEST_F(AviRepairTest, TruncatedRecordingKeepsEveryCompleteFrameAndCutsTheRest) {
    namespace worked = test::worked_example;
    // Worked offsets: frame one takes an 8-byte header, 1001 bytes and a pad byte, 2048 + 1010 =
    // 3058; frame two 8 + 2000, giving 5066; frame three 8 + 1500, giving 6574.
    const auto& chunk = worked::kChunkAt;
    struct Row {
        const char* what;
        uint64_t truncateTo;
        uint32_t frames;
        uint64_t moviEnd;  // where the index goes
    };
    // A cut inside a frame drops it: four bytes into the second header, or 1000 bytes into its
    // data, keeps only frame one, and movi ends at 3058. A cut at 3057, missing just the pad,
    // still keeps frame one, and the expected size shows the pad written back.
    const Row rows[] = {
        {"header only", chunk[0], 0, chunk[0]},
        {"inside a chunk header", chunk[1] + 4, 1, chunk[1]},
        {"inside the frame data", chunk[1] + test::kChunkHeaderBytes + 1000, 1, chunk[1]},
        {"at a chunk boundary", chunk[2], 2, chunk[2]},
        {"all frames", worked::kIndexAt, 3, worked::kIndexAt},
        {"missing only the pad byte", chunk[1] - 1, 1, chunk[1]},
    };
    const std::vector<std::vector<uint8_t>> frames = {
        test::PatternBytes(1001, 1), test::PatternBytes(2000, 2), test::PatternBytes(1500, 3)};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir_.File("cut.avi");
        // Each row records afresh into the same path, so no row sees another's repair.
        RecordAndKill(path, frames);
        std::filesystem::resize_file(path, row.truncateTo);

        const AviRepair repair = RepairAvi(path);
        ASSERT_TRUE(repair.ok) << repair.error;
        EXPECT_EQ(repair.framesRecovered, row.frames);
        const auto b = ReadBytes(path);
        // Movi end plus the index: for "at a chunk boundary", 5066 + 8 + 2 × 16 = 5106 bytes.
        EXPECT_EQ(b.size(),
                  row.moviEnd + test::kChunkHeaderBytes + test::kIndexEntryBytes * row.frames);
        // The RIFF size excludes the RIFF chunk's own header; the movi size counts from the movi
        // list's offset to its new end.
        EXPECT_EQ(U32At(b, at::kRiffSize), b.size() - test::kChunkHeaderBytes);
        EXPECT_EQ(U32At(b, at::kMoviSize), row.moviEnd - at::kMovi);
        EXPECT_EQ(U32At(b, at::kTotalFrames), row.frames);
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
    // The idx1 header declares 32 bytes, and 32 zero bytes follow, so the chunk is complete but
    // its entries are empty; repair must stop the frame scan there and keep both frames.
    bytes.resize(bytes.size() + 32, 0);
    test::WriteBytes(path, bytes);

    const AviRepair repair = RepairAvi(path);
    ASSERT_TRUE(repair.ok) << repair.error;
    EXPECT_EQ(repair.framesRecovered, 2u);
    EXPECT_TRUE(CheckAvi(path).consistent);
}

// Writes filler into folder until the file system refuses more; every block is taken.
void FillUp(const std::string& filler) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<uint8_t> block(4096, 7);
    // The loop ends on the first write that returns 0 or -1; on the small file system that is when
    // its blocks run out.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// 400 small frames: the index (6408 bytes) needs blocks of its own.
std::vector<std::vector<uint8_t>> ManySmallFrames() {
    // 400 entries of 16 bytes plus the 8-byte header make the 6408 bytes; each frame is 101 bytes,
    // patterned by its position.
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 400; ++i)
        frames.push_back(test::PatternBytes(101, uint8_t(i)));
    return frames;
}

// A repair that finds no room for the index changes nothing, says why, and finishes the file
// once there is room: both for a recording cut short (with a half-written last chunk) and for
// one finalised on a full disk without its index.
TEST_F(AviRepairTest, RepairOnAFullDiskLeavesTheFileAsItWasUntilThereIsRoom) {
    // A 1 MiB file system lets space run out on purpose; where none can be mounted, the test is
    // skipped with the reason.
    test::SmallFileSystem disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const auto frames = ManySmallFrames();
    const std::string killed = dir_.File("killed.avi");
    RecordAndKill(killed, frames);
    auto bytes = ReadBytes(killed);
    // A frame chunk cut short after its header and 4 data bytes, as a kill during a write can
    // leave it.
    const uint8_t halfChunk[] = {'0', '0', 'd', 'b', 0x88, 0x13, 0, 0, 1, 2, 3, 4};
    bytes.insert(bytes.end(), std::begin(halfChunk), std::end(halfChunk));
    test::WriteBytes(killed, bytes);

    const std::string noIndex = dir_.File("no-index.avi");
    {
        auto writer = AviWriter::Open(noIndex);
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->SetVideo(160, 120, 16.0, "MJPG"), 0);
        for (const auto& frame : frames)
            ASSERT_EQ(writer->WriteFrame(frame.data(), uint32_t(frame.size())), 0);
        // The size limit leaves room for only 4 more bytes, so Close fails and the file is
        // finalised without its index.
        test::FileSizeLimit limit(std::filesystem::file_size(noIndex) + 4);
        EXPECT_NE(AviWriter::Close(std::move(writer)), 0);
    }
    ASSERT_NE(CheckAvi(noIndex).problem.find("no index"), std::string::npos);

    for (const std::string& source : {killed, noIndex}) {
        SCOPED_TRACE(source);
        const std::string path = disk.File("recording.avi");
        const std::string filler = disk.File("filler");
        std::filesystem::copy_file(source, path);
        // The filler takes every free block after the copy, so no repair has room for an index.
        FillUp(filler);
        const auto before = ReadBytes(path);

        const AviRepair refused = RepairAvi(path);
        EXPECT_FALSE(refused.ok);
        EXPECT_NE(refused.error.find("No space left on device"), std::string::npos)
            << refused.error;
        // The refused repair leaves the file byte for byte as it was, and a second try must fail
        // with the same error.
        EXPECT_TRUE(ReadBytes(path) == before) << "the file is as it was";
        EXPECT_EQ(RepairAvi(path).error, refused.error) << "a second try finds the same file";

        std::filesystem::remove(filler);
        // With the filler gone, the same copy is repaired and all 400 frames come back, for both
        // sources.
        const AviRepair repair = RepairAvi(path);
        ASSERT_TRUE(repair.ok) << repair.error;
        EXPECT_EQ(repair.framesRecovered, frames.size());
        const AviCheck check = CheckAvi(path);
        EXPECT_TRUE(check.consistent) << check.problem;
        std::filesystem::remove(path);
    }
}

// A file an earlier repair left with part of an index after its frames (finalised without
// an index, then the disk filled up while the index was appended) is still repaired.
TEST_F(AviRepairTest, APartIndexAfterAFileFinalisedWithoutItsIndexIsWrittenAgain) {
    const std::string path = dir_.File("part-index.avi");
    const auto frames = ManySmallFrames();
    {
        auto writer = AviWriter::Open(path);
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->SetVideo(160, 120, 16.0, "MJPG"), 0);
        for (const auto& frame : frames)
            ASSERT_EQ(writer->WriteFrame(frame.data(), uint32_t(frame.size())), 0);
        // With only 100 bytes of room, Close fails while writing the index; an idx1 header and the
        // id of a first entry, with the entry cut off, are then appended.
        test::FileSizeLimit limit(std::filesystem::file_size(path) + 100);
        EXPECT_NE(AviWriter::Close(std::move(writer)), 0);
    }
    auto bytes = ReadBytes(path);
    const uint8_t partIndex[] = {'i', 'd', 'x', '1', 0x00, 0x19, 0, 0, '0', '0', 'd', 'b'};
    bytes.insert(bytes.end(), std::begin(partIndex), std::end(partIndex));
    test::WriteBytes(path, bytes);

    const AviRepair repair = RepairAvi(path);
    ASSERT_TRUE(repair.ok) << repair.error;
    // The partial index is dropped and written again for all 400 frames.
    EXPECT_EQ(repair.framesRecovered, frames.size());
    EXPECT_TRUE(CheckAvi(path).consistent) << CheckAvi(path).problem;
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

    // A finalised file is only checked: wasFinalised is set, 1 frame is counted, and the bytes
    // match those before.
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
    // A finalised file with frames of 1001, 2000 and 1500 bytes (see the worked example): the
    // second chunk starts at 3058, the index at 6574; an entry's offset and size follow its id
    // and flags.
    constexpr size_t kSecondChunk = test::worked_example::kChunkAt[1];
    constexpr size_t kIndex = test::worked_example::kIndexAt, kEntryOffset = 8, kEntrySize = 12;
    // A field's offset in the index: entry 1's offset lies at 6574 + 8 + 16 × 1 + 8 = 6606.
    const auto EntryField = [](size_t entry, size_t field) {
        return kIndex + test::kChunkHeaderBytes + test::kIndexEntryBytes * entry + field;
    };
    // "index length" writes 32, which lists 2 entries of 16 bytes instead of 3; "index offset"
    // points entry 1 two bytes past the second chunk's start at 3058.
    const Row rows[] = {
        {"RIFF size", at::kRiffSize, 7000, "RIFF size"},
        {"total frames", at::kTotalFrames, 2, "header counts"},
        {"stream length", at::kStrhLength, 4, "header counts"},
        {"index offset", EntryField(1, kEntryOffset), 3060, "index entry 1"},
        {"index size", EntryField(2, kEntrySize), 1499, "index entry 2"},
        {"index length", kIndex + 4, 32, "index lists 2"},
        {"chunk id", kSecondChunk, 0x78787878, "not a video frame"},
        {"has-index flag", at::kAvihFlags, 0x100, "no index"},
        {"movi size", at::kMoviSize, 4000, "movi list"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row builds a fresh finalised file and checks it consistent before changing one
        // field, so only that change is under test.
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
        // Written lowest byte first, as AVI stores 32-bit values.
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
        // Repair refuses the damaged finalised file and leaves its damaged bytes as they are.
        EXPECT_EQ(ReadBytes(path), bytes) << "a finalised file is never changed";
    }
}

TEST_F(AviRepairTest, FilesThatAreNoRecordingAreRefusedAndKept) {
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* problemMentions;
    };
    // 4096 bytes that start with a RIFF header of the WAVE form: long enough, and still no AVI.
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
        // Neither the check nor the refused repair changes any of these files.
        EXPECT_EQ(ReadBytes(path), row.bytes);
    }
    // A missing path is reported as not openable, and a folder given to RepairAvi is refused.
    const AviCheck missing = CheckAvi(dir_.File("missing.avi"));
    EXPECT_NE(missing.problem.find("cannot open"), std::string::npos) << missing.problem;
    EXPECT_FALSE(RepairAvi(dir_.path().string()).ok) << "a folder is no recording";
}

}  // namespace
}  // namespace orvx
