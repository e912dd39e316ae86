// The emulated cameras' buttons and sysfs entries, as a program finds and reads them: the tree
// from /sys/class/video4linux/videoN to the USB device and the input device, the event stream
// of a press through poll and read, a node the user may not open, and the camera pulled.
#include <linux/input.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "capture/usb/camera_button.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx::testing {
namespace {

namespace fs = std::filesystem;

// Reads only the first line of a sysfs attribute; a missing or unreadable file yields an empty
// string, so the comparisons below fail instead of throwing.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

class EmulatedButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The button lookup is found at run time through dlsym, so the test links without the
        // emulator library; if either the emulator or this symbol is absent, every test in the
        // fixture skips.
        button_ =
            reinterpret_cast<orvx_v4l2cam_button_fn>(dlsym(RTLD_DEFAULT, "orvx_v4l2cam_button"));
        if (!Emulator::Get().present() || button_ == nullptr) {
            GTEST_SKIP() << "the emulated cameras (liborvx_v4l2cam.so) are not preloaded";
        }
    }
    // Closes any descriptor the test opened, then allows and replugs the kHd1080 camera, so a test
    // that denied or unplugged it leaves no such state for the next test.
    void TearDown() override {
        if (fd_ >= 0)
            close(fd_);
        if (Emulator::Get().present()) {
            Emulator::Get().play(kNodeOf[kHd1080], "button-allowed");
            Emulator::Get().play(kNodeOf[kHd1080], "replug");
        }
    }
    // Asks the emulator which input node belongs to a video node; a nonzero return gives an empty
    // string, which later open or stat calls then fail on.
    std::string ButtonOf(const char* node) {
        char path[64] = {};
        return button_(node, path, sizeof path) == 0 ? path : "";
    }
    // True only when the emulator returns 0 for the named action played on the kHd1080 camera.
    bool Play(const char* fault) { return Emulator::Get().play(kNodeOf[kHd1080], fault) == 0; }
    // Waits up to a second for the button's descriptor; the revents.
    short Poll(int timeoutMs = 1000) {
        pollfd entry{fd_, POLLIN, 0};
        // A timeout (0) and a poll error (-1) both come back as 0 revents, so callers only see
        // flags from a ready descriptor.
        return poll(&entry, 1, timeoutMs) > 0 ? entry.revents : 0;
    }

    // -1 means no descriptor is open; otherwise TearDown closes it.
    orvx_v4l2cam_button_fn button_ = nullptr;
    int fd_ = -1;
};

TEST_F(EmulatedButtonTest, SysfsLeadsFromEachVideoNodeToItsUsbDeviceAndButton) {
    for (const char* node : kNodeOf) {
        SCOPED_TRACE(node);
        const std::string video = fs::path(node).filename().string();
        const fs::path classEntry = fs::path("/sys/class/video4linux") / video;
        ASSERT_TRUE(fs::is_symlink(classEntry));
        char real[PATH_MAX];
        // realpath and std::filesystem::canonical must resolve the device link to the same
        // interface directory, and the class entry must sit two levels below it.
        ASSERT_NE(realpath((classEntry / "device").c_str(), real), nullptr) << strerror(errno);
        const fs::path interface = real;
        EXPECT_EQ(interface, fs::canonical(classEntry / "device"));
        EXPECT_EQ(fs::canonical(classEntry).parent_path().parent_path(), interface);
        const fs::path usbDevice = interface.parent_path();
        // The interface directory is named after its USB device with ":1.0" appended, meaning
        // configuration 1 and interface 0.
        EXPECT_EQ(interface.filename().string(), usbDevice.filename().string() + ":1.0");
        for (const char* id : {"idVendor", "idProduct"}) {
            const std::string value = FirstLine(usbDevice / id);
            EXPECT_EQ(value.size(), 4u) << id << " " << value;
            EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << value;
        }
        // The USB device directory is named "1-" followed by its devpath, which agrees with busnum
        // being 1.
        EXPECT_EQ("1-" + FirstLine(usbDevice / "devpath"), usbDevice.filename().string());
        EXPECT_EQ(FirstLine(usbDevice / "busnum"), "1");
        EXPECT_EQ(fs::read_symlink(interface / "driver").filename(), "uvcvideo");
        // QUERYCAP's bus_info names the same port.
        const int fd = open(node, O_RDWR);
        ASSERT_GE(fd, 0);
        v4l2_capability cap{};
        ASSERT_EQ(ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
        close(fd);
        const std::string busInfo = reinterpret_cast<const char*>(cap.bus_info);
        // If bus_info held no '-', rfind would give npos, npos + 1 wraps to 0, and the whole
        // string would be compared.
        EXPECT_EQ(busInfo.substr(busInfo.rfind('-') + 1), FirstLine(usbDevice / "devpath"));

        EXPECT_EQ(FindCameraButton(node), ButtonOf(node));
        struct stat status {};
        ASSERT_EQ(stat(ButtonOf(node).c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        // Character major 13 is the Linux input subsystem's, so the button looks like a real event
        // device.
        EXPECT_EQ(major(status.st_rdev), 13u);
    }
    // A node number outside the emulated set must have no class entry.
    EXPECT_FALSE(fs::exists("/sys/class/video4linux/video5799")) << "not an emulated node";
}

TEST_F(EmulatedButtonTest, APressIsReadAsKeyDownSyncKeyUpSyncOncePollSaysSo) {
    fd_ = open(ButtonOf(kNodeOf[kHd1080]).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd_, 0) << strerror(errno);
    EXPECT_EQ(Poll(0), 0) << "nothing waits before a press";
    input_event events[8];
    // Before a press, a nonblocking read fails with EAGAIN instead of blocking.
    EXPECT_EQ(read(fd_, events, sizeof events), -1);
    EXPECT_EQ(errno, EAGAIN);

    ASSERT_TRUE(Play("press"));
    EXPECT_EQ(Poll() & POLLIN, POLLIN);
    // A buffer one byte shorter than an event is refused with EINVAL, not filled with part of an
    // event.
    EXPECT_EQ(read(fd_, events, sizeof(input_event) - 1), -1) << "whole events only";
    EXPECT_EQ(errno, EINVAL);
    // One press delivers exactly four events, checked in order against the table below.
    ASSERT_EQ(read(fd_, events, sizeof events), ssize_t(4 * sizeof(input_event)));
    const struct {
        uint16_t type, code;
        int32_t value;
    } expected[] = {{EV_KEY, KEY_CAMERA, 1},
                    {EV_SYN, SYN_REPORT, 0},
                    {EV_KEY, KEY_CAMERA, 0},
                    {EV_SYN, SYN_REPORT, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, expected[i].type);
        EXPECT_EQ(events[i].code, expected[i].code);
        EXPECT_EQ(events[i].value, expected[i].value);
    }
    EXPECT_EQ(Poll(0), 0) << "drained";

    // Two presses queued before any read are counted together by one ReadButtonPresses call.
    ASSERT_TRUE(Play("press"));
    ASSERT_TRUE(Play("press"));
    EXPECT_EQ(ReadButtonPresses(fd_).presses, 2);
}

TEST_F(EmulatedButtonTest, AGrabbingFileGetsThePressesAlone) {
    const std::string node = ButtonOf(kNodeOf[kHd1080]);
    fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    const int other = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
    ASSERT_GE(other, 0);
    // While fd_ holds the grab, a second grab fails with EBUSY and a release from a non-holder
    // fails with EINVAL; only the holder receives presses.
    ASSERT_EQ(ioctl(fd_, EVIOCGRAB, 1), 0);
    EXPECT_EQ(ioctl(other, EVIOCGRAB, 1), -1) << "one grab at a time";
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(ioctl(other, EVIOCGRAB, 0), -1) << "only the holder lets go";
    EXPECT_EQ(errno, EINVAL);

    ASSERT_TRUE(Play("press"));
    EXPECT_EQ(ReadButtonPresses(fd_).presses, 1);
    EXPECT_EQ(ReadButtonPresses(other).presses, 0);

    // Once released, each open descriptor receives every press again.
    ASSERT_EQ(ioctl(fd_, EVIOCGRAB, 0), 0);
    ASSERT_TRUE(Play("press"));
    EXPECT_EQ(ReadButtonPresses(fd_).presses, 1);
    EXPECT_EQ(ReadButtonPresses(other).presses, 1);

    // Closing the grabbing file lets the grab go.
    ASSERT_EQ(ioctl(other, EVIOCGRAB, 1), 0);
    // Closing the holder releases its grab, so fd_ receives the next press.
    close(other);
    ASSERT_TRUE(Play("press"));
    EXPECT_EQ(ReadButtonPresses(fd_).presses, 1);
}

TEST_F(EmulatedButtonTest, ADeniedButtonRefusesToOpenUntilAllowed) {
    const std::string node = ButtonOf(kNodeOf[kHd1080]);
    // A denied button refuses to open with EACCES while the video node still opens, until access
    // is allowed again.
    ASSERT_TRUE(Play("button-denied"));
    EXPECT_EQ(open(node.c_str(), O_RDONLY | O_NONBLOCK), -1);
    EXPECT_EQ(errno, EACCES);
    const int video = open(kNodeOf[kHd1080], O_RDWR);
    EXPECT_GE(video, 0) << "the camera itself opens";
    close(video);
    ASSERT_TRUE(Play("button-allowed"));
    fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(fd_, 0);
}

TEST_F(EmulatedButtonTest, APulledCameraWakesPollWithAnErrorAndTakesItsEntriesAlong) {
    const std::string node = ButtonOf(kNodeOf[kHd1080]);
    fd_ = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
    // Unplugging wakes poll with both POLLERR and POLLHUP, and the read reports the device gone
    // with ENODEV; the node and its sysfs entries disappear.
    ASSERT_TRUE(Play("unplug"));
    EXPECT_EQ(Poll() & (POLLERR | POLLHUP), POLLERR | POLLHUP);
    const ButtonReadResult result = ReadButtonPresses(fd_);
    EXPECT_TRUE(result.gone);
    EXPECT_EQ(result.error, ENODEV);
    struct stat status {};
    EXPECT_NE(stat(node.c_str(), &status), 0);
    EXPECT_FALSE(fs::exists("/sys/class/video4linux/video57/device"));
    EXPECT_EQ(FindCameraButton(kNodeOf[kHd1080]), std::nullopt);

    // Replugging brings the button back at the same path, and it opens again.
    ASSERT_TRUE(Play("replug"));
    EXPECT_EQ(FindCameraButton(kNodeOf[kHd1080]), node);
    const int again = open(node.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(again, 0);
    close(again);
}

}  // namespace
}  // namespace orvx::testing
