// The controls file: what is written is read back, a damaged or hand-edited file is kept aside
// and nothing of it is used, a file that cannot be read is never written over.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/usb/usb_controls_file.h"
#include "tests/core/temp_folder.h"

namespace orvx {
namespace {

// Binary mode keeps the bytes exactly as given. The temporary stream is flushed and closed at the
// end of this statement, so the file is complete before the next line reads it.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The two cameras test the round trip with a negative value, a name holding escaped bytes above
// 0x7F, and 5000000000. That value is larger than the 32-bit maximum of 2147483647, so only a
// 64-bit control value can come back equal.
StoredControls TwoCameras() {
    StoredControls cameras;
    cameras["usb:0c45:6366:serial=SN0042"] = {"HD USB Camera",
                                              {{"brightness", -12}, {"auto_exposure", 1}}};
    cameras["usb:1b3f:2247:port=1-2"] = {"USB Microscope \xe6\x98\xbe\xe5\xbe\xae",
                                         {{"exposure_time_absolute", 5000000000LL}}};
    return cameras;
}

TEST(ControlsFile, WhatIsWrittenIsReadBack) {
    test::TempFolder folder;
    const std::string file = folder.path() + "settings/camera_controls.json";
    std::string error;
    ASSERT_TRUE(WriteControlsFile(file, TwoCameras(), &error)) << error;
    const ControlsFileRead read = ReadControlsFile(file);
    EXPECT_EQ(read.state, ControlsFileState::Read) << read.problem;
    ASSERT_EQ(read.cameras.size(), 2u);
    // Compares against a fresh TwoCameras() result. Each key must occur exactly once in what was
    // read, with an equal name and an equal control map.
    for (const auto& [key, camera] : TwoCameras()) {
        SCOPED_TRACE(key);
        ASSERT_EQ(read.cameras.count(key), 1u);
        EXPECT_EQ(read.cameras.at(key).name, camera.name);
        EXPECT_EQ(read.cameras.at(key).controls, camera.controls);
    }
}

// A file that does not exist is not treated as a problem: the state is Missing, there are no
// cameras and the problem text is empty.
TEST(ControlsFile, AMissingFileHoldsNothingAndSaysNothing) {
    test::TempFolder folder;
    const ControlsFileRead read = ReadControlsFile(folder.path() + "camera_controls.json");
    EXPECT_EQ(read.state, ControlsFileState::Missing);
    EXPECT_TRUE(read.cameras.empty());
    EXPECT_EQ(read.problem, "");
}

// Every case is a file the reader must refuse. The why field is a fragment that must appear
// somewhere in the problem text, not the whole message.
TEST(ControlsFile, ADamagedOrHandEditedFileIsKeptAsideAndNothingOfItIsUsed) {
    struct Case {
        const char* name;
        const char* text;
        const char* why;
    };
    // The empty case shows that a zero-length file counts as damaged, not missing. The gamma value
    // 1.5 is refused rather than rounded to a whole number.
    const Case cases[] = {
        {"cut short", "{\"cameras\": {\"usb:a\": {\"name\": \"A\", \"contr", "damaged ("},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"cameras not an object", "{\"cameras\": 3}", "\"cameras\" is not an object"},
        {"a camera not an object", "{\"cameras\": {\"usb:a\": 1}}", "camera \"usb:a\""},
        {"a value that is text",
         "{\"cameras\": {\"usb:a\": {\"name\": \"A\", \"controls\": "
         "{\"brightness\": \"ten\"}}}}",
         "control \"brightness\" of camera \"usb:a\" has no whole-number value"},
        {"a fraction", "{\"cameras\": {\"usb:a\": {\"controls\": {\"gamma\": 1.5}}}}",
         "no whole-number value"},
        {"empty", "", "damaged ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::string file = folder.path() + "camera_controls.json";
        // An older .bad file is planted first. The reader must then pick the next free name,
        // .bad.1, and leave the older file untouched.
        WriteText(folder.path() + "camera_controls.json.bad", "an older damaged file");
        WriteText(file, c.text);
        const ControlsFileRead read = ReadControlsFile(file);
        EXPECT_EQ(read.state, ControlsFileState::KeptAside);
        EXPECT_TRUE(read.cameras.empty());
        EXPECT_NE(read.problem.find(c.why), std::string::npos) << read.problem;
        EXPECT_NE(read.problem.find("kept as " + file + ".bad.1"), std::string::npos)
            << read.problem;
        // Both damaged files are there whole; the name is free for a fresh file.
        EXPECT_EQ(test::ReadWholeFile(file + ".bad.1"), c.text);
        EXPECT_EQ(test::ReadWholeFile(file + ".bad"), "an older damaged file");
        // The original name is gone after the read, so the damaged file was moved aside, not
        // copied.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST(ControlsFile, AFileThatCannotBeReadIsNeitherMovedNorWrittenOver) {
    // A folder where the file should be: it cannot be read, and is nobody's damaged file.
    test::TempFolder folder;
    const std::string file = folder.path() + "camera_controls.json";
    // A directory at the file's path makes the read report Unreadable with "not a regular file".
    // This is a different state from KeptAside, and the directory must not be renamed.
    ASSERT_TRUE(std::filesystem::create_directory(file));
    WriteText(file + "/keep", "the user's");
    const ControlsFileRead read = ReadControlsFile(file);
    EXPECT_EQ(read.state, ControlsFileState::Unreadable);
    EXPECT_EQ(read.problem, "cannot read " + file + ": not a regular file");
    // Remember reads the file before writing. It fails with the reader's message, and the later
    // checks show the directory, its content and the absent .bad name are all unchanged.
    RememberedControls remembered(file);
    std::string error;
    EXPECT_FALSE(
        remembered.Remember({"usb:a", "", "", "", "", ""}, "A", {{"brightness", 1}}, &error));
    EXPECT_EQ(error, "cannot read " + file + ": not a regular file");
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(test::ReadWholeFile(file + "/keep"), "the user's");
    EXPECT_FALSE(std::filesystem::exists(file + ".bad"));
}

TEST(ControlsFile, RememberingOneCameraKeepsTheOthersAndForgettingRemovesOnlyIt) {
    test::TempFolder folder;
    const std::string file = folder.path() + "camera_controls.json";
    std::string error;
    ASSERT_TRUE(WriteControlsFile(file, TwoCameras(), &error)) << error;
    RememberedControls remembered(file);
    const UsbCameraIdentity camera{
        "usb:0c45:6366:serial=SN0042", "0c45", "6366", "SN0042", "1-2", ""};
    // Remember merges into the stored map. Contrast 40 joins brightness -12 and auto_exposure 1
    // instead of replacing them, and the second camera is still there, so the count stays at 2.
    ASSERT_TRUE(remembered.Remember(camera, "HD USB Camera", {{"contrast", 40}}, &error)) << error;
    ControlsFileRead read = ReadControlsFile(file);
    ASSERT_EQ(read.cameras.size(), 2u);
    EXPECT_EQ(read.cameras.at(camera.key).controls,
              (std::map<std::string, int64_t>{
                  {"brightness", -12}, {"auto_exposure", 1}, {"contrast", 40}}));
    // Forget removes only this camera's key. The microscope entry from TwoCameras remains, leaving
    // 1 of the 2 cameras.
    ASSERT_TRUE(remembered.Forget(camera, &error)) << error;
    read = ReadControlsFile(file);
    ASSERT_EQ(read.cameras.size(), 1u);
    EXPECT_EQ(read.cameras.count("usb:1b3f:2247:port=1-2"), 1u);
}

TEST(ControlsFile, AWriteThatFailsLeavesTheOldFile) {
    test::TempFolder folder;
    const std::string file = folder.path() + "no-folder-here/camera_controls.json";
    // A plain file stands where the parent folder should be, so the target cannot be created
    // there. The final check shows the blocking file's text survived the failed write.
    WriteText(folder.path() + "no-folder-here", "a file where the folder should be");
    std::string error;
    EXPECT_FALSE(WriteControlsFile(file, TwoCameras(), &error));
    // The error only has to contain "cannot write " followed by the path; further text about the
    // cause may follow.
    EXPECT_NE(error.find("cannot write " + file), std::string::npos) << error;
    EXPECT_EQ(test::ReadWholeFile(folder.path() + "no-folder-here"),
              "a file where the folder should be");
}

}  // namespace
}  // namespace orvx
