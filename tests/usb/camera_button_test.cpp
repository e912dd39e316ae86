// Finding a USB camera's snapshot button through sysfs, on trees laid out as the kernel lays
// them out, written into a temporary folder: with a button, without one, with input devices
// that have no camera key, and reached through a link to the video node.
#include "capture/usb/camera_button.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace orvx {
namespace {

namespace fs = std::filesystem;

// The bitmap's words are 64 bits each, and the first one listed is the highest. In "100000 0 0 0",
// the first word covers codes 192 to 255, and 0x100000 is bit 20, giving 212, which is KEY_CAMERA.
// "10 0 0" has three words and reaches only code 191.
TEST(KeyBitmap, ReadsTheKernelsWordsFromTheHighest) {
    const struct {
        const char* bitmap;
        int code;
        bool expected;
    } cases[] = {
        {"100000 0 0 0", KEY_CAMERA, true},    // what uvcvideo's button reports
        {"100000 0 0 0\n", KEY_CAMERA, true},  // as read from the file
        {"100000 0 0 0", KEY_CAMERA - 1, false},
        {"100000 0 0 0", KEY_ENTER, false},
        {"0", KEY_CAMERA, false},  // no keys at all
        {"", KEY_CAMERA, false},
        {"1", 0, true},
        {"8000000000000000 0", 127, true},     // the top bit of the second word
        {"10 0 0", KEY_CAMERA, false},         // too few words to reach the key
        {"100000 0 zz 0", KEY_CAMERA, false},  // damaged text
        {"100000 0 0 0", -1, false},
    };
    // The trace shows both the bitmap and the code of a failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.bitmap + "\" code " + std::to_string(c.code));
        EXPECT_EQ(KeyBitmapHas(c.bitmap, c.code), c.expected);
    }
}

// Builds a small sysfs and /dev tree in a temporary folder: a USB interface folder holding video3,
// the class link to it, its device link back to the interface, a /dev/video3 file and a by-id link
// to that file.
class CameraButtonTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = "/tmp/orvx-sysfs-XXXXXX";
        // mkdtemp fills in the XXXXXX of the writable buffer in place.
        root_ = mkdtemp(name.data());
        sys_ = root_ / "sys";
        dev_ = root_ / "dev";
        interface_ = sys_ / "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0";
        fs::create_directories(interface_ / "video4linux/video3");
        fs::create_directories(sys_ / "class/video4linux");
        fs::create_directories(dev_ / "v4l/by-id");
        fs::create_symlink(
            "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/video4linux/video3",
            sys_ / "class/video4linux/video3");
        // From the video3 folder, three levels up is the folder above the interface, so the link
        // resolves to the interface folder 1-2:1.0.
        fs::create_symlink("../../../1-2:1.0", interface_ / "video4linux/video3/device");
        // A single NUL byte is written only so that the node file exists.
        std::ofstream(dev_ / "video3").put('\0');
        // The link resolves from dev/v4l/by-id back to dev/video3.
        fs::create_symlink("../../video3", dev_ / "v4l/by-id/usb-Camera-video-index0");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Each input device gets a capabilities/key file holding the bitmap. An empty event name
    // leaves the device with no event folder and no dev file.
    void AddInput(const std::string& input, const std::string& keys, const std::string& event) {
        const fs::path folder = interface_ / "input" / input;
        fs::create_directories(folder / "capabilities");
        std::ofstream(folder / "capabilities/key") << keys << "\n";
        if (!event.empty()) {
            fs::create_directories(folder / event);
            std::ofstream(folder / event / "dev") << "13:67\n";
        }
    }
    std::optional<std::string> Find(const std::string& node) {
        return FindCameraButton(node, sys_.string(), dev_.string());
    }

    fs::path root_, sys_, dev_, interface_;
};

TEST_F(CameraButtonTree, FindsTheEventNodeOfTheInputDeviceWithTheCameraKey) {
    AddInput("input7", "100000 0 0 0", "event3");
    // The expected result is dev/input/ plus the event folder's name, and no file is created at
    // that path.
    EXPECT_EQ(Find((dev_ / "video3").string()), (dev_ / "input/event3").string());
}

TEST_F(CameraButtonTree, FollowsALinkToTheVideoNode) {
    AddInput("input7", "100000 0 0 0", "event3");
    EXPECT_EQ(Find((dev_ / "v4l/by-id/usb-Camera-video-index0").string()),
              (dev_ / "input/event3").string());
}

// input6's single bit sits one bit lower than the camera key, so it is skipped. Only input8, added
// afterwards, matches.
TEST_F(CameraButtonTree, SkipsInputDevicesWithoutTheCameraKey) {
    AddInput("input5", "0", "event1");            // no keys
    AddInput("input6", "10000 0 0 0", "event2");  // another key
    EXPECT_EQ(Find((dev_ / "video3").string()), std::nullopt);
    AddInput("input8", "100000 0 0 0", "event4");
    EXPECT_EQ(Find((dev_ / "video3").string()), (dev_ / "input/event4").string());
}

// Each case fails in a different way and gets the same nullopt.
TEST_F(CameraButtonTree, FindsNothingWhereThereIsNoButtonOrNoEntry) {
    EXPECT_EQ(Find((dev_ / "video3").string()), std::nullopt) << "no input folder";
    AddInput("input7", "100000 0 0 0", "");
    EXPECT_EQ(Find((dev_ / "video3").string()), std::nullopt) << "an input device without node";
    EXPECT_EQ(Find((dev_ / "video9").string()), std::nullopt) << "a node sysfs does not know";
    EXPECT_EQ(Find((dev_ / "v4l/by-id/missing").string()), std::nullopt) << "a broken link";
}

// The hint must name the node and the rules file, on a single line.
TEST(ButtonAccessHint, NamesTheNodeAndTheUdevRule) {
    const std::string hint = ButtonAccessHint("/dev/input/event9");
    EXPECT_NE(hint.find("/dev/input/event9"), std::string::npos) << hint;
    EXPECT_NE(hint.find("70-orvx-camera-button.rules"), std::string::npos) << hint;
    EXPECT_EQ(hint.find('\n'), std::string::npos) << "one line";
}

}  // namespace
}  // namespace orvx
