// Recordings that cannot start or cannot go on: each says so with its cause, and what was
// written before the failure is a file that plays every frame the recording claims.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

// Frames go into the file until `recording` refuses one; the number written.
int WriteUntilRefused(Recording& recording, const std::vector<uint8_t>& picture, int most) {
    int written = 0;
    while (written < most && recording.WriteFrame(picture.data(), picture.size()))
        ++written;
    return written;
}

// The recording ended on its own with cause `err`, and its one file plays every frame claimed.
void ExpectEndedEarlyWithEveryClaimedFrame(const Recording& recording, int err,
                                           uint64_t framesWritten) {
    const RecordingStatus status = recording.Status();
    EXPECT_FALSE(status.running);
    EXPECT_FALSE(recording.IsRecording());
    ASSERT_TRUE(status.failure);
    EXPECT_EQ(status.failure->code, err);
    EXPECT_EQ(status.failure->cause, std::strerror(err));
    EXPECT_EQ(status.failure->action, "write a frame to");
    EXPECT_EQ(status.framesWritten, framesWritten);
    ASSERT_EQ(status.files.size(), 1u);
    const std::string file = WideToAnsi(status.files[0]);
    const test::Probe probe = test::FfprobeVideo(file);
    ASSERT_TRUE(probe.ran) << probe.error;
    EXPECT_EQ(probe.Field("nb_read_frames"), std::to_string(framesWritten));
    EXPECT_EQ(probe.Field("width"), "160");
    const AviCheck check = CheckAvi(file);
    EXPECT_EQ(check.frames, framesWritten) << check.problem;
    if (!check.consistent) {
        // Finalised without the index that did not fit: once there is room, the repair adds it.
        EXPECT_TRUE(check.finalised) << check.problem;
        const AviRepair repair = RepairAvi(file);
        ASSERT_TRUE(repair.ok) << repair.error;
        EXPECT_EQ(repair.framesRecovered, framesWritten);
        EXPECT_TRUE(CheckAvi(file).consistent) << CheckAvi(file).problem;
    }
}

class RecordingFailureTest : public ::testing::Test {
protected:
    const std::vector<uint8_t> jpeg_ = test::TestJpeg(160, 120, 1);
};

TEST_F(RecordingFailureTest, FullFileSystemEndsTheRecordingAndKeepsEveryFrameWritten) {
    test::SmallFileSystem disk(256 * 1024);
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why() << "; the file-size limit case covers a full disk";
    }
    Recording recording;
    ASSERT_FALSE(recording.Begin(AnsiToWide(disk.File("full.avi")), 160, 120));
    const int written = WriteUntilRefused(recording, jpeg_, 10000);
    ASSERT_GT(written, 2);
    ASSERT_LT(written, 10000) << "the file system never filled up";
    EXPECT_FALSE(recording.WriteFrame(jpeg_.data(), jpeg_.size())) << "the producer is refused";
    const AviCheck check = CheckAvi(disk.File("full.avi"));
    EXPECT_TRUE(check.consistent) << "the half-written chunk made room for the index: "
                                  << check.problem;
    ExpectEndedEarlyWithEveryClaimedFrame(recording, ENOSPC, uint64_t(written));
}

// Chunks of exactly one page (4088 bytes and the chunk header): the frame that meets the full
// disk frees no page when it is given back, and the index of 200 frames is larger than the
// half page after the last chunk. The recording still ends with its index in place, and the
// frame refused is the one frame counted as dropped.
TEST_F(RecordingFailureTest, FullFileSystemLeavesRoomForTheIndexOfEveryFrameWritten) {
    test::SmallFileSystem disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    Recording recording;
    ASSERT_FALSE(recording.Begin(AnsiToWide(disk.File("pages.avi")), 160, 120));
    const std::vector<uint8_t> page = test::PatternBytes(4096 - 8, 3);
    const int written = WriteUntilRefused(recording, page, 10000);
    ASSERT_GT(written, 200);
    ASSERT_LT(written, 10000) << "the file system never filled up";
    const RecordingStatus status = recording.Status();
    ASSERT_TRUE(status.failure);
    EXPECT_EQ(status.failure->code, ENOSPC);
    EXPECT_EQ(status.framesWritten, uint64_t(written));
    EXPECT_EQ(status.framesDropped, 1u) << "received = written + dropped";
    const AviCheck check = CheckAvi(disk.File("pages.avi"));
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, uint32_t(written));
}

TEST_F(RecordingFailureTest, FileSizeLimitEndsTheRecordingAndKeepsEveryFrameWritten) {
    test::TempDir dir;
    Recording recording;
    ASSERT_FALSE(recording.Begin(AnsiToWide(dir.File("limited.avi")), 160, 120));
    int written = 0;
    {
        test::FileSizeLimit limit(64 * 1024);
        written = WriteUntilRefused(recording, jpeg_, 10000);
    }
    ASSERT_GT(written, 1);
    ASSERT_LT(written, 10000);
    ExpectEndedEarlyWithEveryClaimedFrame(recording, EFBIG, uint64_t(written));
}

// No room even for the index: the final header says so, the file plays, and once there is
// room the repair writes the index.
TEST_F(RecordingFailureTest, FileWithoutRoomForItsIndexPlaysAndIsRepairedLater) {
    test::TempDir dir;
    const std::string file = dir.File("no-index.avi");
    Recording recording;
    ASSERT_FALSE(recording.Begin(AnsiToWide(file), 160, 120));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
    {
        test::FileSizeLimit limit(std::filesystem::file_size(file) + 4);
        EXPECT_FALSE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
    }
    ASSERT_TRUE(recording.Status().failure);
    EXPECT_EQ(recording.Status().failure->code, EFBIG);
    const AviCheck check = CheckAvi(file);
    EXPECT_TRUE(check.finalised);
    EXPECT_FALSE(check.consistent);
    EXPECT_NE(check.problem.find("no index"), std::string::npos) << check.problem;
    const test::Probe probe = test::FfprobeVideo(file);
    ASSERT_TRUE(probe.ran) << probe.error;
    EXPECT_EQ(probe.Field("nb_read_frames"), "3");

    const AviRepair repair = RepairAvi(file);
    ASSERT_TRUE(repair.ok) << repair.error;
    EXPECT_EQ(repair.framesRecovered, 3u);
    EXPECT_TRUE(CheckAvi(file).consistent) << CheckAvi(file).problem;
    EXPECT_EQ(test::FfprobeVideo(file).Field("nb_read_frames"), "3");
}

// The file is looked for a few times a second, not at every frame: frames within a quarter of
// a second of the deletion still count as written (into the deleted file), the next ends it.
TEST_F(RecordingFailureTest, DeletedFileEndsTheRecordingWithThatCause) {
    test::TempDir dir;
    Recording recording;
    auto now = std::make_shared<Recording::Clock::time_point>();
    recording.SetClockForTesting([now] { return *now; });
    ASSERT_FALSE(recording.Begin(AnsiToWide(dir.File("gone.avi")), 160, 120));
    ASSERT_TRUE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
    ASSERT_EQ(::unlink(dir.File("gone.avi").c_str()), 0);
    *now += std::chrono::milliseconds(100);
    EXPECT_TRUE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
    *now += std::chrono::milliseconds(200);
    EXPECT_FALSE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
    EXPECT_FALSE(recording.IsRecording());
    const RecordingStatus status = recording.Status();
    ASSERT_TRUE(status.failure);
    EXPECT_EQ(status.failure->Message(), "cannot write a frame to " + dir.File("gone.avi") +
                                             ": the file was deleted while recording");
    EXPECT_EQ(status.framesWritten, 2u);
}

TEST_F(RecordingFailureTest, RecordingThatCannotBeCreatedSaysWhyAndNeverRuns) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "readonly");
    ::chmod((dir.path() / "readonly").c_str(), 0555);
    test::SmallFileSystem readOnlyDisk(64 * 1024, /*readOnly=*/true);
    test::SmallFileSystem fullDisk(64 * 1024);
    if (fullDisk.mounted()) {
        test::WriteBytes(fullDisk.File("filler"), std::vector<uint8_t>(256 * 1024, 7));
    }
    const bool root = ::geteuid() == 0;
    struct Row {
        const char* name;
        std::string path;
        std::string message;  // the failure's Message()
        bool runs;            // the row can run here
    };
    const std::string longName(300, 'n');
    const Row rows[] = {
        {"missing folder", dir.File("no/such/folder/x.avi"),
         "cannot create " + dir.File("no/such/folder/x.avi") + ": No such file or directory", true},
        {"folder without write permission", dir.File("readonly/x.avi"),
         "cannot create " + dir.File("readonly/x.avi") + ": Permission denied", !root},
        {"read-only file system", readOnlyDisk.File("x.avi"),
         "cannot create " + readOnlyDisk.File("x.avi") + ": Read-only file system",
         readOnlyDisk.mounted()},
        {"full file system", fullDisk.File("x.avi"),
         "cannot write the header of " + fullDisk.File("x.avi") + ": No space left on device",
         fullDisk.mounted()},
        {"name the file system refuses", dir.File(longName + ".avi"),
         "cannot create " + dir.File(longName + ".avi") + ": File name too long", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.runs) {
            std::printf("[  SKIPPED ] row \"%s\": cannot be set up here\n", row.name);
            continue;
        }
        Recording recording;
        const Outcome failure = recording.Begin(AnsiToWide(row.path), 160, 120);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Message(), row.message);
        EXPECT_FALSE(recording.IsRecording());
        EXPECT_FALSE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
        const RecordingStatus status = recording.Status();
        EXPECT_FALSE(status.running);
        EXPECT_TRUE(status.files.empty());
        ASSERT_TRUE(status.failure);
        EXPECT_EQ(status.failure->Message(), row.message);
        std::error_code error;
        EXPECT_FALSE(std::filesystem::exists(row.path, error)) << "no empty file is left behind";
    }
}

}  // namespace
}  // namespace orvx
