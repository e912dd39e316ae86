// Turned recordings and snapshots of the emulated cameras through orvx-cli: every file passes
// `orvx-cli avi check`, its header and every picture in it give the turned size, ffprobe plays
// it at that size, and the bitmap snapshot is the turned frame; bad --rotate and --mirror
// values are refused before anything is opened.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/jpeg_markers.h"
#include "tests/media/media_test_support.h"
#include "tests/v4l2cam/v4l2cam_cli_support.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

struct TurnCase {
    const char* name;
    int32_t camera;
    const char* format;
    std::vector<std::string> turn;  // the options
    int32_t width, height;          // of the turned pictures
    // Of the turned snapshot, which the camera takes in the format it holds (each command is
    // a process of its own, where the emulated camera starts in its default).
    int32_t snapshotWidth, snapshotHeight;
};

void PrintTo(const TurnCase& c, std::ostream* out) {
    *out << c.name;
}

class EmulatedTurn : public EmulatedCameraTest, public ::testing::WithParamInterface<TurnCase> {
protected:
    TempFolder folder;
};

TEST_P(EmulatedTurn, RecordingAndSnapshotHoldTheTurnedPicture) {
    const TurnCase& c = GetParam();
    const std::string index = std::to_string(c.camera);
    std::vector<std::string> record = {"usb",      "record", index,   "--seconds",  "1",
                                       "--format", c.format, "--out", folder.path()};
    record.insert(record.end(), c.turn.begin(), c.turn.end());
    const test::ProgramResult recorded = Cli(record);
    ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
    const std::vector<std::string> videos = FilesWith(folder.path(), ".avi");
    ASSERT_EQ(videos.size(), 1u) << recorded.out;

    const test::ProgramResult check = Cli({"avi", "check", videos[0]});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_NE(check.out.find("size: " + size + "\n"), std::string::npos) << check.out;
    const auto pictures = test::ReadAviVideoChunks(videos[0]);
    ASSERT_FALSE(pictures.empty());
    for (const auto& picture : pictures) {
        const auto frame = ReadJpegFrameSize(picture.data(), picture.size());
        ASSERT_TRUE(frame.has_value());
        ASSERT_EQ(frame->width, c.width);
        ASSERT_EQ(frame->height, c.height);
    }
    EXPECT_EQ(test::PlaybackProblems(videos[0], {"mjpeg", c.width, c.height, "", -1}), "");

    std::vector<std::string> snapshot = {"usb", "snapshot", index, "--out", folder.path()};
    snapshot.insert(snapshot.end(), c.turn.begin(), c.turn.end());
    const test::ProgramResult snapped = Cli(snapshot);
    ASSERT_EQ(snapped.exitCode, 0) << snapped.err;
    const std::vector<std::string> bitmaps = FilesWith(folder.path(), ".bmp");
    ASSERT_EQ(bitmaps.size(), 1u);
    const std::vector<uint8_t> bitmap = test::ReadBytes(bitmaps[0]);
    ASSERT_GT(bitmap.size(), 54u);
    // The information header's width and (negative: top-down) height.
    EXPECT_EQ(int32_t(test::U32At(bitmap, 18)), c.snapshotWidth);
    EXPECT_EQ(int32_t(test::U32At(bitmap, 22)), -c.snapshotHeight);
    EXPECT_EQ(bitmap.size(), 54u + size_t(c.snapshotWidth) * size_t(c.snapshotHeight) * 4);
}

INSTANTIATE_TEST_SUITE_P(EachTurn, EmulatedTurn,
                         ::testing::Values(
                             // 720 rows are whole MCUs: the quarter turn is lossless.
                             TurnCase{"Mjpeg720Rotate90",
                                      kHd1080,
                                      "MJPG-1280*720-30FPS",
                                      {"--rotate", "90"},
                                      720,
                                      1280,
                                      1080,
                                      1920},
                             // Raw frames are encoded, then turned.
                             TurnCase{"Yuyv240MirrorH",
                                      kYuyv480,
                                      "YUY2-320*240-30FPS",
                                      {"--mirror", "h"},
                                      320,
                                      240,
                                      640,
                                      480},
                             TurnCase{"Mjpeg480Rotate270MirrorV",
                                      kStepwise,
                                      "MJPG-640*480-30FPS",
                                      {"--rotate", "270", "--mirror", "v"},
                                      480,
                                      640,
                                      1080,  // its default: MJPG at its largest, 1920x1080
                                      1920}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatedCameraTest, BadTurnOptionsAreRefusedBeforeTheCameraIsOpened) {
    TempFolder folder;
    struct Row {
        std::vector<std::string> arguments;
        const char* message;
    };
    const std::vector<Row> rows = {
        {{"usb", "record", "0", "--seconds", "1", "--rotate", "45", "--out", folder.path()},
         "orvx-cli: --rotate needs 90, 180 or 270, not 45 (try --help)"},
        {{"usb", "snapshot", "0", "--mirror", "x", "--out", folder.path()},
         "orvx-cli: --mirror needs h or v, not x (try --help)"},
        {{"usb", "snapshot", "0", "--out", folder.path(), "--rotate"},
         "orvx-cli: --rotate needs a value (try --help)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const test::ProgramResult result = Cli(row.arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace orvx
