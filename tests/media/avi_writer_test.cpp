// The recorder's file layout, checked byte by byte through an independent reader of named
// offsets, and its playback through ffprobe.
#include <sys/resource.h>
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

// Offsets of the header fields, as a reader of AVI files knows them.
namespace at {
constexpr size_t kRiffSize = 4, kAviFourcc = 8, kHdrlSize = 16, kHdrl = 20;
constexpr size_t kMicrosPerFrame = 32, kAvihFlags = 44, kTotalFrames = 48, kStreams = 56;
constexpr size_t kAvihWidth = 64, kAvihHeight = 68;
constexpr size_t kStrlSize = 92, kStrhType = 108, kStrhHandler = 112, kStrhScale = 128;
constexpr size_t kStrhRate = 132, kStrhLength = 140, kStrhQuality = 148;
constexpr size_t kStrfWidth = 176, kStrfHeight = 180, kStrfPlanes = 184, kStrfBits = 186;
constexpr size_t kStrfCompression = 188, kStrfImageSize = 192;
constexpr size_t kAfterStreamFormat = 212;
constexpr size_t kMoviList = 2036, kMoviSize = 2040, kMovi = 2044, kFirstChunk = 2048;
}  // namespace at

constexpr uint32_t kProvisional = 0xFEFFF003;

class AviWriterTest : public ::testing::Test {
protected:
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
    std::string path_;
};

TEST_F(AviWriterTest, WorkedExampleOfThreeFramesHasTheExactLayout) {
    auto writer = OpenVideo("three.avi");
    const std::vector<std::vector<uint8_t>> frames = {PatternBytes(1001, 1), PatternBytes(2000, 2),
                                                      PatternBytes(1500, 3)};
    for (const auto& f : frames) {
        ASSERT_EQ(writer->WriteFrame(f.data(), uint32_t(f.size())), 0);
    }
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);

    const auto b = ReadBytes(path_);
    ASSERT_EQ(b.size(), 6630u);
    EXPECT_EQ(FourccAt(b, 0), "RIFF");
    EXPECT_EQ(U32At(b, at::kRiffSize), 6622u);
    EXPECT_EQ(FourccAt(b, at::kAviFourcc), "AVI ");
    EXPECT_EQ(U32At(b, at::kHdrlSize), 192u);
    EXPECT_EQ(FourccAt(b, at::kHdrl), "hdrl");
    EXPECT_EQ(U32At(b, at::kMicrosPerFrame), 62500u);
    EXPECT_EQ(U32At(b, at::kAvihFlags), 0x110u);
    EXPECT_EQ(U32At(b, at::kTotalFrames), 3u);
    EXPECT_EQ(U32At(b, at::kStreams), 1u);
    EXPECT_EQ(U32At(b, at::kAvihWidth), 640u);
    EXPECT_EQ(U32At(b, at::kAvihHeight), 480u);
    EXPECT_EQ(U32At(b, at::kStrlSize), 116u);
    EXPECT_EQ(FourccAt(b, at::kStrhType), "vids");
    EXPECT_EQ(FourccAt(b, at::kStrhHandler), "MJPG");
    EXPECT_EQ(U32At(b, at::kStrhScale), 1000000u);
    EXPECT_EQ(U32At(b, at::kStrhRate), 16000000u);
    EXPECT_EQ(U32At(b, at::kStrhLength), 3u);
    EXPECT_EQ(U32At(b, at::kStrhQuality), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(b, at::kStrfWidth), 640u);
    EXPECT_EQ(U32At(b, at::kStrfHeight), 480u);
    EXPECT_EQ(U16At(b, at::kStrfPlanes), 1u);
    EXPECT_EQ(U16At(b, at::kStrfBits), 24u);
    EXPECT_EQ(FourccAt(b, at::kStrfCompression), "MJPG");
    EXPECT_EQ(U32At(b, at::kStrfImageSize), 640u * 480u * 3u);
    // The final header's information list with its empty software entry, then the filler.
    EXPECT_EQ(FourccAt(b, at::kAfterStreamFormat), "LIST");
    EXPECT_EQ(U32At(b, 216), 76u);
    EXPECT_EQ(FourccAt(b, 220), "INFO");
    EXPECT_EQ(FourccAt(b, 224), "ISFT");
    EXPECT_EQ(U32At(b, 228), 64u);
    EXPECT_EQ(FourccAt(b, 296), "JUNK");
    EXPECT_EQ(U32At(b, 300), 1732u);
    EXPECT_EQ(FourccAt(b, at::kMoviList), "LIST");
    EXPECT_EQ(U32At(b, at::kMoviSize), 4530u);
    EXPECT_EQ(FourccAt(b, at::kMovi), "movi");

    const uint32_t offsets[] = {2048, 3058, 5066};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(FourccAt(b, offsets[i]), "00db");
        EXPECT_EQ(U32At(b, offsets[i] + 4), frames[i].size());
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), b.begin() + offsets[i] + 8));
        const size_t entry = 6574 + 8 + 16 * i;
        EXPECT_EQ(FourccAt(b, entry), "00db");
        EXPECT_EQ(U32At(b, entry + 4), 0x10u) << "every picture is a key frame";
        EXPECT_EQ(U32At(b, entry + 8), offsets[i]);
        EXPECT_EQ(U32At(b, entry + 12), frames[i].size());
    }
    EXPECT_EQ(b[2048 + 8 + 1001], 0) << "the odd frame is padded with a zero byte";
    EXPECT_EQ(FourccAt(b, 6574), "idx1");
    EXPECT_EQ(U32At(b, 6578), 48u);
}

TEST_F(AviWriterTest, OpenFileCarriesTheProvisionalHeader) {
    auto writer = OpenVideo("open.avi", 320, 240);
    const auto frame = PatternBytes(1001, 9);
    ASSERT_EQ(writer->WriteFrame(frame.data(), 1001), 0);

    const auto b = ReadBytes(path_);
    EXPECT_EQ(b.size(), 2048u + 8 + 1002);
    EXPECT_EQ(U32At(b, at::kRiffSize), kProvisional);
    EXPECT_EQ(U32At(b, at::kAvihFlags), 0x110u);
    EXPECT_EQ(U32At(b, at::kTotalFrames), 0u);
    EXPECT_EQ(U32At(b, at::kStrhLength), 0u);
    EXPECT_EQ(U32At(b, at::kAvihWidth), 320u);
    EXPECT_EQ(FourccAt(b, at::kAfterStreamFormat), "JUNK");
    EXPECT_EQ(U32At(b, 216), 1816u);
    EXPECT_TRUE(std::all_of(b.begin() + 220, b.begin() + 2036, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(FourccAt(b, at::kMoviList), "LIST");
    EXPECT_EQ(U32At(b, at::kMoviSize), kProvisional);
    EXPECT_EQ(FourccAt(b, at::kMovi), "movi");
    EXPECT_EQ(AviWriter::Close(std::move(writer)), 0);
}

TEST_F(AviWriterTest, EmptyRecordingIs2056BytesWithAnEmptyIndex) {
    auto writer = OpenVideo("empty.avi");
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
    const auto b = ReadBytes(path_);
    ASSERT_EQ(b.size(), 2056u);
    EXPECT_EQ(U32At(b, at::kRiffSize), 2048u);
    EXPECT_EQ(U32At(b, at::kMoviSize), 4u);
    EXPECT_EQ(U32At(b, at::kAvihFlags), 0x110u);
    EXPECT_EQ(U32At(b, at::kTotalFrames), 0u);
    EXPECT_EQ(FourccAt(b, 2048), "idx1");
    EXPECT_EQ(U32At(b, 2052), 0u);
}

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
        auto writer = OpenVideo("fps.avi", 8, 8, row.fps);
        ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
        const auto b = ReadBytes(path_);
        EXPECT_EQ(U32At(b, at::kMicrosPerFrame), row.micros);
        EXPECT_EQ(U32At(b, at::kStrhRate), row.rate);
    }
}

TEST_F(AviWriterTest, RecordingOverALongerFileLeavesNoTrailingBytes) {
    test::WriteBytes(dir_.File("old.avi"), PatternBytes(100000, 7));
    auto writer = OpenVideo("old.avi");
    const auto frame = PatternBytes(500, 1);
    ASSERT_EQ(writer->WriteFrame(frame.data(), 500), 0);
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
    EXPECT_EQ(ReadBytes(path_).size(), 2048u + 508 + 8 + 16);
    EXPECT_TRUE(CheckAvi(path_).consistent);
}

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
    EXPECT_FALSE(writer->HasRoomFor(500));
    EXPECT_EQ(writer->WriteFrame(frame.data(), 500), -1);
    EXPECT_EQ(writer->WriteFrame(frame.data(), 500), -1) << "every later frame fails alike";
    EXPECT_EQ(writer->FrameCount(), 2u);
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);

    const AviCheck check = CheckAvi(path_);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, 2u);
    EXPECT_LE(ReadBytes(path_).size(), 3200u);
}

// A chunk that fails halfway (the file-size limit of the process cuts the write short, the way
// a full disk would) takes its index entry back; the next frame is written in its place.
TEST_F(AviWriterTest, FailedChunkWriteTakesItsIndexEntryBack) {
    path_ = dir_.File("short.avi");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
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
        if (writer->FrameCount() != 1 || writer->Position() != 3058)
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
    ASSERT_EQ(b.size(), 3566u + 8 + 32);
    EXPECT_EQ(U32At(b, 3058 + 4), 500u) << "the third frame took the failed chunk's place";
    EXPECT_EQ(U32At(b, 3566 + 4), 32u) << "two index entries";
    EXPECT_EQ(U32At(b, 3566 + 8 + 16 + 8), 3058u);
    EXPECT_EQ(U32At(b, 3566 + 8 + 16 + 12), 500u);
    const AviCheck check = CheckAvi(path_);
    EXPECT_TRUE(check.consistent) << check.problem;
}

TEST_F(AviWriterTest, RecordingOfJpegPicturesPlaysWithTheDeclaredStream) {
    auto writer = OpenVideo("play.avi", 320, 240);
    for (uint8_t i = 0; i < 5; ++i) {
        const auto jpeg = test::TestJpeg(320, 240, i);
        ASSERT_FALSE(jpeg.empty());
        ASSERT_EQ(writer->WriteFrame(jpeg.data(), uint32_t(jpeg.size())), 0);
    }
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);

    const test::Probe probe = test::FfprobeVideo(path_);
    ASSERT_TRUE(probe.ran) << probe.error;
    EXPECT_EQ(probe.Field("codec_name"), "mjpeg");
    EXPECT_EQ(probe.Field("width"), "320");
    EXPECT_EQ(probe.Field("height"), "240");
    EXPECT_EQ(probe.Field("r_frame_rate"), "16/1");
    EXPECT_EQ(probe.Field("nb_read_frames"), "5");
}

}  // namespace
}  // namespace orvx
