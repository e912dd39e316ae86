// camera-button.cfg: what the camera's button does, read back as written, and a file that
// holds something else read as the default with a reason and left as it was.
#include "app/core/camera_button_setting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/core/temp_folder.h"

namespace orvx {
namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(CameraButtonSetting, AMissingFileMeansPicturesWithoutAWord) {
    test::TempFolder folder;
    std::string problem = "stale";
    EXPECT_EQ(ReadCameraButtonAction(CameraButtonSettingPath(folder.path()), &problem),
              CameraButtonAction::Snapshot);
    EXPECT_EQ(problem, "");
}

TEST(CameraButtonSetting, WhatIsWrittenIsReadBack) {
    test::TempFolder folder;
    const std::string path = CameraButtonSettingPath(folder.path());
    for (const CameraButtonAction action :
         {CameraButtonAction::Record, CameraButtonAction::Snapshot, CameraButtonAction::Record}) {
        std::string error, problem;
        ASSERT_TRUE(WriteCameraButtonAction(path, action, &error)) << error;
        EXPECT_EQ(ReadCameraButtonAction(path, &problem), action);
        EXPECT_EQ(problem, "");
    }
    EXPECT_EQ(Contents(path), "record\n");
}

TEST(CameraButtonSetting, AFileWithAnythingElseIsReportedReadAsPicturesAndKept) {
    const char* texts[] = {"recording\n", "record snapshot\n", "{\"button\": 1}", "\x01\x02", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        test::TempFolder folder;
        const std::string path = CameraButtonSettingPath(folder.path());
        std::ofstream(path) << text;
        std::string problem;
        EXPECT_EQ(ReadCameraButtonAction(path, &problem), CameraButtonAction::Snapshot);
        EXPECT_NE(problem.find(path), std::string::npos) << problem;
        EXPECT_EQ(Contents(path), text) << "left as it was";
    }
}

TEST(CameraButtonSetting, AFailedWriteSaysWhy) {
    test::TempFolder folder;
    const std::string path = CameraButtonSettingPath(folder.path() + "missing/");
    std::string error;
    EXPECT_FALSE(WriteCameraButtonAction(path, CameraButtonAction::Record, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

}  // namespace
}  // namespace orvx
