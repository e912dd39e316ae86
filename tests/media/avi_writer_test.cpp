// The recorder's file layout, checked byte by byte through an independent reader of named
// offsets, and its playback through ffprobe.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

#include "media/avi_repair.h"
#include "media/avi_writer.h"
#include "media_test_support.h"

namespace orvx {
namespace {

using test::FourccAt;
using test::PatternBytes;
using test::ReadBytes;
using test::U16At;
using test::U32At;

namespace at = test::avi_at;
using test::IndexAt;
using test::kChunkHeaderBytes;
using test::kHasIndexAndInterleaved;
using test::kKeyFrameFlag;
using test::NextChunk;

// The value the RIFF size and the data list size hold while a recording is still open. Close
// replaces both with real sizes, as the empty recording's 2048 and 4 show.
constexpr uint32_t kProvisional = 0xFEFFF003;

class AviWriterTest : public ::testing::Test {
protected:
    // Opens a writer on a file in the test folder, keeps its path in path_ for the reads that
    // follow, and declares one MJPG stream. It uses EXPECT rather than ASSERT because gtest's
    // fatal assertions only work in functions returning void, so on failure the caller gets a null
    // writer back.
    std::unique_ptr<AviWriter> OpenVideo(const std::string& name, int32_t width = 640,
                                         int32_t height = 480, double fps = 16.0) {
        path_ = dir_.File(name);
        auto writer = AviWriter::Open(path_);
        EXPECT_NE(writer, nullptr);
        if (writer) {
            EXPECT_EQ(writer->SetVideo(width, height, fps, "MJPG"), 0);
        }
        return writer;
    }

    test::TempDir dir_;
    // The file the last OpenVideo call opened; each test reads it back from here.
    std::string path_;
};

// Frames of 1001, 2000 and 1500 bytes become chunks of 8+1002, 8+2000 and 8+1500 bytes, the odd
// frame padded to even, 4526 bytes in all. The data list size is 4 for "movi" plus 4526, which is
// 4530. The index takes 8 + 3 × 16 = 56 bytes, so the file is 2048 + 4526 + 56 = 6630 bytes and
// the RIFF size is 6630 − 8 = 6622.
TEST_F(AviWriterTest, WorkedExampleOfThreeFramesHasTheExactLayout) {
    auto writer = OpenVideo("three.avi");
    const std::vector<std::vector<uint8_t>> frames = {PatternBytes(1001, 1), PatternBytes(2000, 2),
                                                      PatternBytes(1500, 3)};
    for (const auto& f : frames) {
        ASSERT_EQ(writer->WriteFrame(f.data(), uint32_t(f.size())), 0);
    }
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);

    namespace worked = test::worked_example;
    const auto b = ReadBytes(path_);
    ASSERT_EQ(b.size(), worked::kFileBytes);
    // Each code is checked at its named offset, and the field name is streamed into the failure
    // message so a mismatch says which field it was.
    const struct {
        const char* field;
        size_t at;
        const char* fourcc;
    } fourccs[] = {
        {"form", 0, "RIFF"},
        {"form type", at::kAviFourcc, "AVI "},
        {"header list", at::kHdrl, "hdrl"},
        {"stream type", at::kStrhType, "vids"},
        {"stream handler", at::kStrhHandler, "MJPG"},
        {"compression", at::kStrfCompression, "MJPG"},
        // The final header's information list with its empty software entry, then the filler.
        {"after the stream format", at::kAfterStreamFormat, "LIST"},
        {"information list", at::kInfoFourcc, "INFO"},
        {"software entry", at::kSoftwareEntry, "ISFT"},
        {"filler", at::kInfoJunk, "JUNK"},
        {"data list", at::kMoviList, "LIST"},
        {"data list type", at::kMovi, "movi"},
    };
    for (const auto& f : fourccs) {
        EXPECT_EQ(FourccAt(b, f.at), f.fourcc) << f.field;
    }
    // At 16 fps there are 1,000,000 / 16 = 62500 microseconds per frame and a rate of 16,000,000
    // over a scale of 1,000,000. The information list is 4 for "INFO" + 8 for the entry header +
    // 64 = 76. With its own 8-byte header plus the filler's 1732 + 8, it fills the same 1824 bytes
    // the open file's single 1816 + 8 filler took, so the data list does not move.
    const struct {
        const char* field;
        size_t at;
        uint32_t value;
    } numbers[] = {
        {"RIFF size", at::kRiffSize, 6622},
        {"header list size", at::kHdrlSize, 192},
        {"microseconds per frame", at::kMicrosPerFrame, 62500},
        {"main header flags", at::kAvihFlags, kHasIndexAndInterleaved},
        {"total frames", at::kTotalFrames, 3},
        {"streams", at::kStreams, 1},
        {"main header width", at::kAvihWidth, 640},
        {"main header height", at::kAvihHeight, 480},
        {"stream list size", at::kStrlSize, 116},
        {"stream scale", at::kStrhScale, 1000000},
        {"stream rate", at::kStrhRate, 16000000},
        {"stream length", at::kStrhLength, 3},
        {"stream quality", at::kStrhQuality, 0xFFFFFFFF},
        {"format width", at::kStrfWidth, 640},
        {"format height", at::kStrfHeight, 480},
        {"image size", at::kStrfImageSize, 640 * 480 * 3},
        {"information list size", at::kAfterStreamFormatSize, 76},
        {"software entry size", at::kSoftwareEntrySize, 64},
        {"filler size", at::kInfoJunkSize, 1732},
        {"data list size", at::kMoviSize, 4530},
    };
    for (const auto& n : numbers) {
        EXPECT_EQ(U32At(b, n.at), n.value) << n.field;
    }
    // Planes and bit depth are 16-bit fields; 24 bits matches the image size of width × height ×
    // 3.
    EXPECT_EQ(U16At(b, at::kStrfPlanes), 1u);
    EXPECT_EQ(U16At(b, at::kStrfBits), 24u);

    // The chunks one after the other from the end of the header area, then the index.
    const auto& offsets = worked::kChunkAt;
    const size_t indexAt = worked::kIndexAt;
    EXPECT_EQ(FourccAt(b, indexAt), "idx1");
    // The index follows the last chunk, and its size of 48 is three 16-byte entries.
    EXPECT_EQ(U32At(b, indexAt + 4), 48u);
    const auto index = IndexAt(b, indexAt);
    ASSERT_EQ(index.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(FourccAt(b, offsets[i]), "00db");
        EXPECT_EQ(U32At(b, offsets[i] + 4), frames[i].size());
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(),
                               b.begin() + std::ptrdiff_t(offsets[i] + kChunkHeaderBytes)));
        EXPECT_EQ(index[i].id, "00db");
        EXPECT_EQ(index[i].flags, kKeyFrameFlag) << "every picture is a key frame";
        // Each entry's offset equals the chunk's position from kChunkAt, and its size is the
        // unpadded frame length, so 1001 rather than 1002.
        EXPECT_EQ(index[i].offset, offsets[i]);
        EXPECT_EQ(index[i].size, frames[i].size());
    }
    // The padding byte sits right after the frame's bytes, at kFirstChunk + 8 + 1001.
    EXPECT_EQ(b[at::kFirstChunk + kChunkHeaderBytes + 1001], 0)
        << "the odd frame is padded with a zero byte";
}

// While the writer is open, the file ends right after the last chunk with no index, and both frame
// counts stay 0. One zero-filled filler of 1816 bytes covers everything from the stream format to
// the data list.
TEST_F(AviWriterTest, OpenFileCarriesTheProvisionalHeader) {
    auto writer = OpenVideo("open.avi", 320, 240);
    const auto frame = PatternBytes(1001, 9);
    ASSERT_EQ(writer->WriteFrame(frame.data(), 1001), 0);

    const auto b = ReadBytes(path_);
    // One chunk of 1001 bytes padded to 1002 puts the end at 2048 + 8 + 1002 = 3058.
    EXPECT_EQ(b.size(), NextChunk(at::kFirstChunk, 1001));
    EXPECT_EQ(U32At(b, at::kRiffSize), kProvisional);
    EXPECT_EQ(U32At(b, at::kAvihFlags), kHasIndexAndInterleaved);
    EXPECT_EQ(U32At(b, at::kTotalFrames), 0u);
    EXPECT_EQ(U32At(b, at::kStrhLength), 0u);
    EXPECT_EQ(U32At(b, at::kAvihWidth), 320u);
    EXPECT_EQ(FourccAt(b, at::kAfterStreamFormat), "JUNK");
    EXPECT_EQ(U32At(b, at::kAfterStreamFormatSize), 1816u);
    // Every byte after the filler's size field, up to the data list, must be zero.
    EXPECT_TRUE(std::all_of(b.begin() + at::kAfterStreamFormatSize + 4, b.begin() + at::kMoviList,
                            [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(FourccAt(b, at::kMoviList), "LIST");
    EXPECT_EQ(U32At(b, at::kMoviSize), kProvisional);
    EXPECT_EQ(FourccAt(b, at::kMovi), "movi");
    EXPECT_EQ(AviWriter::Close(std::move(writer)), 0);
}

// With no frames, the index header with size 0 sits at the first chunk position. That makes the
// file 2048 + 8 = 2056 bytes and the RIFF size 2056 − 8.
TEST_F(AviWriterTest, EmptyRecordingIs2056BytesWithAnEmptyIndex) {
    auto writer = OpenVideo("empty.avi");
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
    const auto b = ReadBytes(path_);
    ASSERT_EQ(b.size(), 2056u);
    EXPECT_EQ(U32At(b, at::kRiffSize), 2048u);
    EXPECT_EQ(U32At(b, at::kMoviSize), 4u);
    EXPECT_EQ(U32At(b, at::kAvihFlags), kHasIndexAndInterleaved);
    EXPECT_EQ(U32At(b, at::kTotalFrames), 0u);
    EXPECT_EQ(FourccAt(b, at::kFirstChunk), "idx1");
    EXPECT_EQ(U32At(b, at::kFirstChunk + 4), 0u);
}

// The microseconds field is 1,000,000 / fps rounded, so 29.97 gives 33366.7, which becomes 33367;
// the rate field is fps × 1,000,000. At 0.001 fps this gives 1,000,000,000 and 1000, while 0.0009,
// zero and negative rates put 0 in both fields.
TEST_F(AviWriterTest, FrameRateFieldsFollowTheRoundingRule) {
    struct Row {
        double fps;
        uint32_t micros, rate;
    };
    const Row rows[] = {{16.0, 62500, 16000000},
                        {29.97, 33367, 29970000},
                        {0.001, 1000000000, 1000},
                        {0.0009, 0, 0},
                        {0.0, 0, 0},
                        {-5.0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE("fps " + std::to_string(row.fps));
        // Every row reuses the same file name, so each opening rewrites it before that row's
        // checks read it back.
        auto writer = OpenVideo("fps.avi", 8, 8, row.fps);
        ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
        const auto b = ReadBytes(path_);
        EXPECT_EQ(U32At(b, at::kMicrosPerFrame), row.micros);
        EXPECT_EQ(U32At(b, at::kStrhRate), row.rate);
    }
}

// A 100000-byte file already sits at the path. The finished file must be exactly 2048 + 508 for
// one chunk + 8 + 16 for the index = 2580 bytes, so nothing of the old content survives past the
// index.
TEST_F(AviWriterTest, RecordingOverALongerFileLeavesNoTrailingBytes) {
    test::WriteBytes(dir_.File("old.avi"), PatternBytes(100000, 7));
    auto writer = OpenVideo("old.avi");
    const auto frame = PatternBytes(500, 1);
    ASSERT_EQ(writer->WriteFrame(frame.data(), 500), 0);
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
    EXPECT_EQ(ReadBytes(path_).size(),
              NextChunk(at::kFirstChunk, 500) + kChunkHeaderBytes + test::kIndexEntryBytes);
    EXPECT_TRUE(CheckAvi(path_).consistent);
}

// Bytes the file system holds for a file (its blocks), against what it reads as.
uint64_t HeldBytes(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // st_blocks counts 512-byte units on Linux, whatever the file system's block size is.
    return uint64_t(info.st_blocks) * 512;
}

// Where files may have holes, the room for the index is set aside past the frames (writing
// frames into blocks reserved ahead of them is slow), and the finished file holds no block of
// it; a recording cut short gets it back when repaired.
TEST_F(AviWriterTest, TheIndexsRoomIsSetAsidePastTheFramesAndGivenBackAtTheEnd) {
    // Opens the test folder itself so FileSystemHasSparseFiles can probe the file system it lives
    // on; only the answer is kept, so the descriptor is closed at once.
    const int folder = ::open(dir_.File("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const bool sparse = FileSystemHasSparseFiles(folder);
    ::close(folder);
    if (!sparse)
        GTEST_SKIP() << "the test folder's file system has no sparse files";
    const auto frame = PatternBytes(100000, 3);
    // Runs twice: once ending with Close, and once dropping the writer unfinished and repairing
    // it. Both runs must end with no reserved room and three frames.
    for (const bool finished : {true, false}) {
        auto writer = OpenVideo(finished ? "finished.avi" : "cut.avi");
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(writer->WriteFrame(frame.data(), uint32_t(frame.size())), 0);
        // length is what the file reads as, and held counts its blocks, so held exceeds length by
        // the room set aside.
        const uint64_t length = ReadBytes(path_).size();
        const uint64_t held = HeldBytes(path_);
        EXPECT_GE(held, length + 64 * 1024) << "no room set aside";
        // Not the megabyte a reservation ahead of the frames takes: the index's 64 KiB step.
        EXPECT_LT(held, length + 512 * 1024);
        if (finished) {
            ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
        } else {
            writer.reset();  // dropped without its end, as when the program dies
            const AviRepair repair = RepairAvi(path_);
            ASSERT_TRUE(repair.ok) << repair.error;
        }
        const uint64_t finalLength = ReadBytes(path_).size();
        // After Close or repair the blocks must lie within 64 KiB of the length, so none of the
        // reserved room remains.
        EXPECT_LT(HeldBytes(path_), finalLength + 64 * 1024) << "the room set aside stayed";
        const AviCheck check = CheckAvi(path_);
        EXPECT_TRUE(check.consistent) << check.problem;
        EXPECT_EQ(check.frames, 3u);
    }
}

// Open does not create a missing folder; it returns null. Close takes null and reports success.
TEST_F(AviWriterTest, OpenFailsInAMissingFolderAndClosingNothingSucceeds) {
    EXPECT_EQ(AviWriter::Open(dir_.File("missing/x.avi")), nullptr);
    EXPECT_EQ(AviWriter::Close(nullptr), 0);
}

TEST_F(AviWriterTest, FrameBeyondTheSizeLimitIsRefusedAndTheFileStaysConsistent) {
    auto writer = OpenVideo("limit.avi");
    // Two 500-byte frames fit under 3200 bytes (the second needs 2556 + 500 + 48 = 3104); the
    // third would need 3064 + 500 + 64 = 3628.
    writer->SetSizeLimitForTesting(3200);
    const auto frame = PatternBytes(500, 1);
    EXPECT_EQ(writer->WriteFrame(frame.data(), 500), 0);
    EXPECT_EQ(writer->WriteFrame(frame.data(), 500), 0);
    // After two frames, HasRoomFor(500) is already false, matching 3628 > 3200 in the sum above.
    // The refused writes leave the count at 2.
    EXPECT_FALSE(writer->HasRoomFor(500));
    EXPECT_EQ(writer->WriteFrame(frame.data(), 500), -1);
    EXPECT_EQ(writer->WriteFrame(frame.data(), 500), -1) << "every later frame fails alike";
    EXPECT_EQ(writer->FrameCount(), 2u);
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);

    const AviCheck check = CheckAvi(path_);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, 2u);
    // The closed file is 3064 + 8 + 32 = 3104 bytes, which is within the limit.
    EXPECT_LE(ReadBytes(path_).size(), 3200u);
}

// A chunk that fails halfway (the file-size limit of the process cuts the write short, the way
// a full disk would) takes its index entry back; the next frame is written in its place.
TEST_F(AviWriterTest, FailedChunkWriteTakesItsIndexEntryBack) {
    path_ = dir_.File("short.avi");
    // Forked so that the file-size limit and the ignored signal apply only to the child, not the
    // test runner. The child reports each failed step with its own exit code and leaves through
    // _exit, which skips the runner's exit handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing
        // the process.
        std::signal(SIGXFSZ, SIG_IGN);
        // The first frame ends at 2048 + 8 + 1002 = 3058, while the 2000-byte frame would need up
        // to 5066, so it is cut short. The 500-byte frame then ends at 3566 and the two-entry
        // index at 3606, both under 4000.
        const rlimit limit{4000, 4000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        auto writer = AviWriter::Open(path_);
        if (!writer || writer->SetVideo(64, 48, 16.0, "MJPG") != 0)
            ::_exit(11);
        const auto first = PatternBytes(1001, 1), tooBig = PatternBytes(2000, 2),
                   third = PatternBytes(500, 3);
        if (writer->WriteFrame(first.data(), 1001) != 0)
            ::_exit(12);
        if (writer->WriteFrame(tooBig.data(), 2000) != -1)
            ::_exit(13);
        // The failed frame must leave the count at 1 and the position back at the end of the first
        // chunk, so the next frame overwrites the partial bytes.
        if (writer->FrameCount() != 1 || writer->Position() != NextChunk(at::kFirstChunk, 1001))
            ::_exit(14);
        if (writer->WriteFrame(third.data(), 500) != 0)
            ::_exit(15);
        ::_exit(AviWriter::Close(std::move(writer)) == 0 ? 0 : 16);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "see the _exit codes in the child";

    const auto b = ReadBytes(path_);
    // second is where the failed chunk began and where the third frame now sits, and the index
    // follows that frame.
    const size_t second = NextChunk(at::kFirstChunk, 1001), indexAt = NextChunk(second, 500);
    ASSERT_EQ(b.size(), indexAt + kChunkHeaderBytes + 2 * test::kIndexEntryBytes);
    EXPECT_EQ(U32At(b, second + 4), 500u) << "the third frame took the failed chunk's place";
    EXPECT_EQ(U32At(b, indexAt + 4), 32u) << "two index entries";
    const auto index = IndexAt(b, indexAt);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index[1].offset, second);
    EXPECT_EQ(index[1].size, 500u);
    const AviCheck check = CheckAvi(path_);
    EXPECT_TRUE(check.consistent) << check.problem;
}

// Five real 320x240 JPEGs at the default 16 fps. The probe must find an mjpeg stream of that size
// with rate 16/1 and five frames; an empty string means no problem was found.
TEST_F(AviWriterTest, RecordingOfJpegPicturesPlaysWithTheDeclaredStream) {
    auto writer = OpenVideo("play.avi", 320, 240);
    for (uint8_t i = 0; i < 5; ++i) {
        const auto jpeg = test::TestJpeg(320, 240, i);
        ASSERT_FALSE(jpeg.empty());
        ASSERT_EQ(writer->WriteFrame(jpeg.data(), uint32_t(jpeg.size())), 0);
    }
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);

    EXPECT_EQ(test::PlaybackProblems(path_, {"mjpeg", 320, 240, "16/1", 5}), "");
}

}  // namespace
}  // namespace orvx
