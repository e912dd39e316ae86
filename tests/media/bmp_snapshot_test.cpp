// Bitmap snapshots: the 54-byte header, the frame bytes as given, the folder and failures.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/text.h"
#include "media/bmp_snapshot.h"
#include "media_test_support.h"

namespace orvx {
namespace {

using test::U16At;
using test::U32At;

// The 54 bytes are a 14-byte file header and a 40-byte information header. The 640 × 480 × 4 =
// 1228800 frame bytes follow unchanged, and the negative height is stored as given rather than
// flipped.
TEST(BmpSnapshot, WritesTheHeaderAndTheFrameExactlyAsDelivered) {
    test::TempDir dir;
    const std::string path = dir.File("shot.bmp");
    const auto frame = test::PatternBytes(640 * 480 * 4, 5);
    ASSERT_TRUE(WriteBmpSnapshot(AnsiToWide(path), frame.data(), frame.size(), 640, -480, 32));

    const auto b = test::ReadBytes(path);
    ASSERT_EQ(b.size(), 54u + 1228800u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // Offset 2 holds the whole file size, offset 6 a zero field, offset 10 the pixels' offset of
    // 54, and offset 14 the information header's size of 40.
    EXPECT_EQ(U32At(b, 2), 54u + 1228800u);
    EXPECT_EQ(U32At(b, 6), 0u);
    EXPECT_EQ(U32At(b, 10), 54u);
    EXPECT_EQ(U32At(b, 14), 40u);
    EXPECT_EQ(U32At(b, 18), 640u);
    EXPECT_EQ(int32_t(U32At(b, 22)), -480) << "top-down rows keep their negative height";
    EXPECT_EQ(U16At(b, 26), 1u);
    EXPECT_EQ(U16At(b, 28), 32u);
    // Offsets 30 to 53 are the remaining information-header fields, all left zero.
    for (size_t offset = 30; offset < 54; offset += 4)
        EXPECT_EQ(U32At(b, offset), 0u) << offset;
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), b.begin() + 54));
}

// The first save creates the missing "pictures" folder. The second save under the same name gets
// "_2" before the extension, and the first file keeps its 54 + 400 bytes.
TEST(BmpSnapshot, CreatesTheLastFolderLevelAndNeverReplacesAFile) {
    test::TempDir dir;
    const std::string path = dir.File("pictures/shot.bmp");
    const auto big = test::PatternBytes(400, 1), small = test::PatternBytes(12, 2);
    const SnapshotResult first =
        SaveBmpSnapshot(AnsiToWide(path), big.data(), big.size(), 10, 10, 32);
    ASSERT_FALSE(first.failure);
    EXPECT_EQ(first.path, AnsiToWide(path));
    const SnapshotResult second =
        SaveBmpSnapshot(AnsiToWide(path), small.data(), small.size(), 2, 2, 24);
    ASSERT_FALSE(second.failure);
    EXPECT_EQ(second.path, AnsiToWide(dir.File("pictures/shot_2.bmp")));
    EXPECT_EQ(test::ReadBytes(path).size(), 54u + 400u) << "the first picture is kept";
    EXPECT_EQ(test::ReadBytes(dir.File("pictures/shot_2.bmp")).size(), 54u + 12u);
}

TEST(BmpSnapshot, FailsWhenTheFileCannotBeCreated) {
    test::TempDir dir;
    const auto frame = test::PatternBytes(16, 1);
    const SnapshotResult nested =
        SaveBmpSnapshot(AnsiToWide(dir.File("a/b/shot.bmp")), frame.data(), 16, 2, 2, 32);
    // With neither "a" nor "a/b" present the save fails and leaves no folder behind. The message
    // is "cannot create", then the path and the system's error text.
    ASSERT_TRUE(nested.failure) << "only the last folder level is created";
    EXPECT_EQ(nested.failure->Message(),
              "cannot create " + dir.File("a/b/shot.bmp") + ": No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir.File("a")));
    // A folder of the target's name counts as taken, so the save moves on to "taken_2.bmp" instead
    // of failing.
    std::filesystem::create_directory(dir.File("taken.bmp"));
    const SnapshotResult besideFolder =
        SaveBmpSnapshot(AnsiToWide(dir.File("taken.bmp")), frame.data(), 16, 2, 2, 32);
    EXPECT_FALSE(besideFolder.failure);
    EXPECT_EQ(besideFolder.path, AnsiToWide(dir.File("taken_2.bmp")))
        << "a folder of that name is a clash like a file";
}

// The process's file-size limit cuts the write short, the way a full disk would.
TEST(BmpSnapshot, FailedWriteIsReportedAndLeavesNoPartialFile) {
    test::TempDir dir;
    const std::string path = dir.File("cut.bmp");
    // Forked so the file-size limit stays in the child. Exit 0 means the failure was reported with
    // EFBIG, 1 means no failure was reported, and 2 means another code was.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit is 1000 bytes against 54 + 4000 to write, so the write is cut short; the
        // parent then checks that no partial file is left.
        const rlimit limit{1000, 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        const auto frame = test::PatternBytes(4000, 1);
        const SnapshotResult written =
            SaveBmpSnapshot(AnsiToWide(path), frame.data(), frame.size(), 25, 40, 32);
        if (!written.failure)
            ::_exit(1);
        ::_exit(written.failure->code == EFBIG ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write was reported as success";
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace orvx
