// orvx-cli usb list, formats, record and snapshot on each emulated camera, and what it says on
// standard error and in its exit status when the camera is held by another program.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/media/media_test_support.h"
#include "tests/v4l2cam/v4l2cam_cli_support.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

struct CliCase {
    const char* name;
    int32_t camera;
    const char* card;       // the name the camera's driver reports
    const char* format;     // one the camera offers
    int32_t width, height;  // the recording's frame size in that format
};

class EmulatedCli : public EmulatedCameraTest, public ::testing::WithParamInterface<CliCase> {
protected:
    TempFolder folder;
};

TEST_P(EmulatedCli, ListsFormatsRecordsAndSnapshotsTheCamera) {
    const CliCase& c = GetParam();
    const std::string index = std::to_string(c.camera);

    const test::ProgramResult list = Cli({"usb", "list"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find(index + "\t" + c.card + "\t" + kNodeOf[c.camera] + "\n"),
              std::string::npos)
        << list.out;

    const test::ProgramResult formats = Cli({"usb", "formats", index});
    ASSERT_EQ(formats.exitCode, 0) << formats.err;
    EXPECT_NE(formats.out.find(std::string(c.format) + "\n"), std::string::npos) << formats.out;

    const test::ProgramResult record = Cli(
        {"usb", "record", index, "--seconds", "1", "--format", c.format, "--out", folder.path()});
    ASSERT_EQ(record.exitCode, 0) << record.err;
    const std::vector<std::string> videos = FilesWith(folder.path(), ".avi");
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(test::PlaybackProblems(videos[0], {"mjpeg", c.width, c.height, "", -1}), "");

    const test::ProgramResult snapshot = Cli({"usb", "snapshot", index, "--out", folder.path()});
    ASSERT_EQ(snapshot.exitCode, 0) << snapshot.err;
    EXPECT_EQ(FilesWith(folder.path(), ".bmp").size(), 1u) << snapshot.out;
}

INSTANTIATE_TEST_SUITE_P(
    EachModel, EmulatedCli,
    ::testing::Values(CliCase{"Hd1080", kHd1080, "HD USB Camera: HD USB Camera",
                              "MJPG-1280*720-30FPS", 1280, 720},
                      CliCase{"Yuyv480", kYuyv480, "USB2.0 PC CAMERA: USB2.0 PC CAM",
                              "YUY2-320*240-30FPS", 320, 240},
                      CliCase{"Stepwise", kStepwise, "USB Microscope: USB Microscope",
                              "MJPG-640*480-30FPS", 640, 480}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatedCameraTest, RecordOnACameraInUseByAnotherProgramFailsWithTheCause) {
    OtherProgram other(kNodeOf[kHd1080]);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(PumpUntil(usb, [&] { return StreamHeld(kNodeOf[kHd1080]); }));
    TempFolder folder;
    const test::ProgramResult record =
        Cli({"usb", "record", "0", "--seconds", "1", "--out", folder.path()});
    EXPECT_EQ(record.exitCode, 1);
    EXPECT_NE(record.err.find("orvx-cli: cannot use /dev/video57: the camera is in use by "
                              "another program (Device '/dev/video57' is busy)"),
              std::string::npos)
        << record.err;
    EXPECT_EQ(record.err.find("lost"), std::string::npos) << record.err;
    // No path printed, no empty file left behind: nothing of the camera's was recorded.
    EXPECT_EQ(record.out, "");
    EXPECT_TRUE(FilesWith(folder.path(), ".avi").empty()) << record.err;
}

}  // namespace
}  // namespace orvx
