// The orientation remembered per camera: what a restart reads back, damaged and hand-edited
// files kept aside with every camera upright, a file that cannot be written told with its
// cause, and the WiFi key that never carries a password.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/camera_orientation_file.h"
#include "temp_folder.h"

namespace orvx {
namespace {

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(CameraOrientationFile, RemembersEachCameraAcrossARestart) {
    test::TempFolder folder;
    const std::string path = folder.path() + "camera_orientation.json";
    {
        CameraOrientationFile file(path);
        std::vector<std::string> notes;
        file.Load(&notes);
        EXPECT_TRUE(notes.empty()) << "a missing file is no event";
        std::string error;
        ASSERT_TRUE(
            file.Remember("usb:usb-0000:00:14.0-2:HD Camera", {90, Mirror::Horizontal}, &error))
            << error;
        ASSERT_TRUE(file.Remember("wifi:192.168.1.1", {180, Mirror::None}, &error)) << error;
        ASSERT_TRUE(file.Remember("usb:other", {270, Mirror::None}, &error)) << error;
        ASSERT_TRUE(file.Remember("usb:other", {}, &error)) << "upright again: no entry";
    }
    CameraOrientationFile again(path);
    std::vector<std::string> notes;
    again.Load(&notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(again.For("usb:usb-0000:00:14.0-2:HD Camera"), (Orientation{90, Mirror::Horizontal}));
    EXPECT_EQ(again.For("wifi:192.168.1.1"), (Orientation{180, Mirror::None}));
    EXPECT_TRUE(again.For("usb:other").IsIdentity());
    EXPECT_TRUE(again.For("usb:never seen").IsIdentity());
    EXPECT_EQ(test::ReadWholeFile(path).find("usb:other"), std::string::npos);
}

TEST(CameraOrientationFile, ADamagedOrHandEditedFileIsKeptAsideAndEveryCameraStartsUpright) {
    struct Row {
        const char* name;
        const char* text;
    };
    for (const Row& row : {
             Row{"broken JSON", R"({"cameras": {"usb:a": {"rotate": 90, )"},
             Row{"a rotation that is no quarter",
                 R"({"cameras": {"usb:a": {"rotate": 45, "mirror": "h"}}})"},
             Row{"an unknown mirror", R"({"cameras": {"usb:a": {"rotate": 90, "mirror": "d"}}})"},
             Row{"a rotation as text",
                 R"({"cameras": {"usb:a": {"rotate": "90", "mirror": "h"}}})"},
             Row{"another program's JSON", R"({"volume": 3})"},
         }) {
        SCOPED_TRACE(row.name);
        test::TempFolder folder;
        const std::string path = folder.path() + "camera_orientation.json";
        Write(path, row.text);
        CameraOrientationFile file(path);
        std::vector<std::string> notes;
        file.Load(&notes);
        EXPECT_TRUE(file.For("usb:a").IsIdentity());
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("kept as " + path + ".bad"), std::string::npos) << notes[0];
        EXPECT_EQ(test::ReadWholeFile(path + ".bad"), row.text) << "kept byte for byte";
        std::string error;
        EXPECT_TRUE(file.Remember("usb:a", {90, Mirror::None}, &error)) << error;
    }
}

TEST(CameraOrientationFile, AFileThatCannotBeWrittenIsToldWithItsCause) {
    test::TempFolder folder;
    // A settings folder that is gone (or was never made): nothing to read, nowhere to write.
    const std::string path = folder.path() + "gone/camera_orientation.json";
    CameraOrientationFile file(path);
    std::vector<std::string> notes;
    file.Load(&notes);
    EXPECT_TRUE(notes.empty());
    std::string error;
    EXPECT_FALSE(file.Remember("usb:a", {90, Mirror::None}, &error));
    EXPECT_NE(error.find("cannot write " + path), std::string::npos) << error;
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
    EXPECT_EQ(file.For("usb:a"), (Orientation{90, Mirror::None})) << "kept for this run";
}

TEST(CameraOrientationFile, AFileThatCannotBeReadIsLeftAsItIsAndNeverReplaced) {
    test::TempFolder folder;
    const std::string path = folder.path() + "camera_orientation.json";
    std::filesystem::create_directory(path);  // read() on it fails: EISDIR
    CameraOrientationFile file(path);
    std::vector<std::string> notes;
    file.Load(&notes);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("every camera starts upright"), std::string::npos) << notes[0];
    std::string error;
    EXPECT_FALSE(file.Remember("usb:a", {90, Mirror::None}, &error));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST(CameraOrientationFile, WifiKeyIsTheCamerasHostWithoutUserOrPath) {
    EXPECT_EQ(WifiCameraKey("http://192.168.1.1:8080/"), "wifi:192.168.1.1:8080");
    EXPECT_EQ(WifiCameraKey("http://127.0.0.1:18080"), "wifi:127.0.0.1:18080");
    EXPECT_EQ(WifiCameraKey("http://admin:secret@10.0.0.5/stream"), "wifi:10.0.0.5");
}

}  // namespace
}  // namespace orvx
