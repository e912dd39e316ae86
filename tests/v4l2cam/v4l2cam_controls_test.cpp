// Picture controls on the emulated cameras: listed by group with menus and flags, set while the
// camera streams and read back, refusals with their cause, automatic/manual pairs followed
// through control events, the remembered values set again after a replug, and orvx-cli usb
// controls with its exit codes.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <fstream>

#include "capture/usb/usb_controls.h"
#include "capture/usb/usb_controls_file.h"
#include "tests/media/media_test_support.h"
#include "tests/v4l2cam/v4l2cam_cli_support.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

// Looks a control up by name through UsbControls::Find, which these tests call with short names
// such as brightness and with display names such as "White Balance, Automatic". A missing name
// fails the test but returns a default-constructed static placeholder, so the caller can go on
// reading fields instead of dereferencing null.
const UsbControl& Named(const std::vector<UsbControl>& controls, const char* name) {
    static const UsbControl none;
    const UsbControl* found = UsbControls::Find(controls, name);
    EXPECT_NE(found, nullptr) << "no control " << name;
    return found != nullptr ? *found : none;
}

// Fixture holding a UsbControls opened on the kHd1080 node for each test, on top of the emulator
// and capture graph that EmulatedCameraTest provides.
class EmulatedControls : public EmulatedCameraTest {
protected:
    void SetUp() override {
        EmulatedCameraTest::SetUp();
        // When the base fixture skipped the test, controls stays null; the test body does not run,
        // so nothing dereferences it.
        if (IsSkipped())
            return;
        std::string error;
        controls = UsbControls::Open(kNodeOf[kHd1080], &error);
        ASSERT_NE(controls, nullptr) << error;
    }
    void TearDown() override {
        // Every node's controls are reset after the base teardown, so a value one test sets
        // (brightness 33, manual exposure) is not what the next test reads as the camera's own.
        EmulatedCameraTest::TearDown();
        for (const char* node : kNodeOf)
            ResetControls(node);
    }
    // Reads a control's current value through the fixture's handle; a failed read fails the test
    // and yields 0.
    int64_t Value(uint32_t id) {
        int64_t value = 0;
        std::string error;
        EXPECT_TRUE(controls->Get(id, &value, &error)) << error;
        return value;
    }
    // Null only when SetUp skipped; tests may replace it, as the replug test does once the node
    // has come back.
    std::unique_ptr<UsbControls> controls;
};

TEST_F(EmulatedControls, AreListedByGroupWithTheirMenusRangesAndFlags) {
    const std::vector<UsbControl> list = controls->List();
    // 13 is the full control set the emulated kHd1080 camera offers, across both groups.
    ASSERT_EQ(list.size(), 13u);
    const UsbControl& brightness = Named(list, "brightness");
    EXPECT_EQ(brightness.group, "User Controls");
    EXPECT_EQ(brightness.type, UsbControlType::Integer);
    EXPECT_EQ(brightness.minimum, -64);
    EXPECT_EQ(brightness.maximum, 64);
    EXPECT_EQ(brightness.value, 0);
    EXPECT_EQ(Named(list, "White Balance, Automatic").type, UsbControlType::Boolean);
    // The camera names indexes 1 and 3 only: the holes are not offered.
    const UsbControl& exposureMode = Named(list, "auto_exposure");
    EXPECT_EQ(exposureMode.group, "Camera Controls");
    ASSERT_EQ(exposureMode.menu.size(), 2u);
    EXPECT_EQ(exposureMode.menu[0].index, 1);
    EXPECT_EQ(exposureMode.menu[0].name, "Manual Mode");
    EXPECT_EQ(exposureMode.menu[1].index, 3);
    // ValueText maps the value 3 to its menu entry's name rather than printing the number.
    EXPECT_EQ(exposureMode.ValueText(exposureMode.value), "Aperture Priority Mode");
    // Automatic exposure and white balance rule their manual partners at the start.
    EXPECT_TRUE(Named(list, "exposure_time_absolute").inactive());
    EXPECT_TRUE(Named(list, "white_balance_temperature").inactive());
    EXPECT_FALSE(brightness.inactive());
    // Groups come together, in the camera's order.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_FALSE(list[i].group == "User Controls" && list[i - 1].group == "Camera Controls");
}

TEST_F(EmulatedControls, AreSetWhileTheCameraStreamsAndReadBack) {
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
    // Counted before the sets, so the check at the end proves frames kept arriving after them.
    const uint64_t before = usb.FramesCaptured();
    struct Case {
        uint32_t id;
        int64_t wanted, readBack;
    };
    const Case cases[] = {
        {V4L2_CID_BRIGHTNESS, 10, 10},       {V4L2_CID_BRIGHTNESS, -64, -64},
        {V4L2_CID_AUTO_WHITE_BALANCE, 0, 0}, {V4L2_CID_POWER_LINE_FREQUENCY, 2, 2},
        {V4L2_CID_GAMMA, 9999, 500},  // the camera takes the nearest it has, as uvcvideo does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const UsbControlSet set = controls->Set(c.id, c.wanted);
        EXPECT_EQ(set.error, 0) << set.cause;
        EXPECT_EQ(set.value, c.readBack);
        EXPECT_EQ(Value(c.id), c.readBack);
    }
    // The stream was never restarted.
    EXPECT_TRUE(PumpUntil(usb, [&] { return usb.FramesCaptured() >= before + 5; }));
    EXPECT_TRUE(usb.running());
    EXPECT_FALSE(usb.CameraFailure());
}

// The preview frames' mean brightness (green channel of BGRx), newest last.
class BrightnessSurface : public VideoSurface {
public:
    // Sums byte 1 of every 4-byte BGRx pixel, stepping rows by stride so padding is skipped; for
    // example a 320x240 frame of green 128 gives 76800 pixels and a mean of 128.
    void PresentFrame(BgrxFrame frame) override {
        uint64_t sum = 0;
        for (int32_t y = 0; y < frame.height; ++y) {
            const uint8_t* row = frame.pixels + size_t(y) * size_t(frame.stride);
            for (int32_t x = 0; x < frame.width; ++x)
                sum += row[x * 4 + 1];
        }
        const uint64_t pixels = uint64_t(frame.width) * uint64_t(frame.height);
        // A zero-sized frame stores 0.0 instead of dividing by zero; both values are atomics so
        // the test can poll them while frames keep arriving.
        mean_.store(pixels > 0 ? double(sum) / double(pixels) : 0.0);
        frames_.fetch_add(1);
    }
    void SetRectangle(int32_t, int32_t, int32_t, int32_t) override {}
    void SetVisible(bool) override {}
    double mean() const { return mean_.load(); }
    uint64_t frames() const { return frames_.load(); }

private:
    std::atomic<double> mean_{0.0};
    std::atomic<uint64_t> frames_{0};
};

TEST_F(EmulatedControls, AChangeShowsOnTheLivePictureAtOnceWithoutARestart) {
    auto surface = std::make_shared<BrightnessSurface>();
    usb.SetVideoSurface(surface);
    std::string error;
    // A second handle on the kYuyv480 node, since the fixture's handle belongs to kHd1080.
    std::unique_ptr<UsbControls> yuyv = UsbControls::Open(kNodeOf[kYuyv480], &error);
    ASSERT_NE(yuyv, nullptr) << error;
    StartCamera(kYuyv480, u"YUY2-320*240-30FPS");
    // Three frames on the surface first, so before is a mean of real pictures and not the initial
    // 0.0.
    ASSERT_TRUE(PumpUntil(usb, [&] { return surface->frames() >= 3; }));
    const double before = surface->mean();
    const uint64_t capturedBefore = usb.FramesCaptured();

    ASSERT_EQ(yuyv->Set(V4L2_CID_BRIGHTNESS, 64).error, 0);
    // A shift of more than 40 levels either way, against the same before, can only come from the
    // brightness set reaching the live picture.
    EXPECT_TRUE(PumpUntil(usb, [&] { return surface->mean() > before + 40; }))
        << "mean " << surface->mean() << " before " << before;
    ASSERT_EQ(yuyv->Set(V4L2_CID_BRIGHTNESS, -64).error, 0);
    EXPECT_TRUE(PumpUntil(usb, [&] { return surface->mean() < before - 40; }))
        << "mean " << surface->mean() << " before " << before;
    // One stream all along: its frames went on counting, nothing restarted it.
    EXPECT_GT(usb.FramesCaptured(), capturedBefore);
    EXPECT_TRUE(usb.running());
}

// Each refused set still reports, in set.value, the value the camera keeps, next to the errno and
// the readable cause.
TEST_F(EmulatedControls, ARefusalKeepsItsCauseAndTheCamerasOwnValue) {
    struct Case {
        const char* name;
        uint32_t id;
        int64_t wanted;
        int error;
        const char* cause;
        // The value the camera still holds after refusing: zoom 0, exposure mode 3, power line
        // frequency 1, exposure time 157.
        int64_t kept;
    };
    const Case cases[] = {
        {"the camera stalls the request", V4L2_CID_ZOOM_ABSOLUTE, 5, EIO,
         "the camera refused it (Input/output error)", 0},
        {"a hole in the menu", V4L2_CID_EXPOSURE_AUTO, 2, EINVAL,
         "the camera does not take this value (Invalid argument)", 3},
        {"beyond the menu", V4L2_CID_POWER_LINE_FREQUENCY, 7, ERANGE,
         "the value is out of the control's range (Numerical result out of range)", 1},
        {"no such control", V4L2_CID_PAN_ABSOLUTE, 1, EINVAL, "Invalid argument", 0},
        {"ruled by its automatic partner", V4L2_CID_EXPOSURE_ABSOLUTE, 300, EACCES,
         "the control cannot be set now (read-only, or its automatic partner rules it) "
         "(Permission denied)",
         157},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UsbControlSet set = controls->Set(c.id, c.wanted);
        EXPECT_EQ(set.error, c.error);
        EXPECT_NE(set.cause.find(c.cause), std::string::npos) << set.cause;
        // The camera has no pan control, so there is no kept value to compare.
        if (c.id != V4L2_CID_PAN_ABSOLUTE) {
            EXPECT_EQ(set.value, c.kept);
        }
    }
}

TEST_F(EmulatedControls, ManualControlsFollowTheirAutomaticPartnersThroughEvents) {
    std::string error;
    ASSERT_TRUE(controls->Subscribe(&error)) << error;
    // Returns the flags from the first event for id that reports a flags change, and -1 when there
    // was none, so "no event" is not mistaken for flags 0 (active).
    const auto flagsOf = [](const std::vector<UsbControlEvent>& events, uint32_t id) {
        for (const UsbControlEvent& e : events) {
            if (e.id == id && (e.changes & V4L2_EVENT_CTRL_CH_FLAGS) != 0)
                return int64_t(e.flags);
        }
        return int64_t(-1);
    };
    // Switching exposure to manual must raise a flags event clearing the inactive flag of
    // exposure_time_absolute.
    ASSERT_EQ(controls->Set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL).error, 0);
    std::vector<UsbControlEvent> events = controls->TakeEvents();
    EXPECT_EQ(flagsOf(events, V4L2_CID_EXPOSURE_ABSOLUTE), 0);  // active the moment it changed
    EXPECT_FALSE(Named(controls->List(), "exposure_time_absolute").inactive());

    ASSERT_EQ(controls->Set(V4L2_CID_AUTO_WHITE_BALANCE, 0).error, 0);
    events = controls->TakeEvents();
    EXPECT_EQ(flagsOf(events, V4L2_CID_WHITE_BALANCE_TEMPERATURE), 0);
    ASSERT_EQ(controls->Set(V4L2_CID_AUTO_WHITE_BALANCE, 1).error, 0);
    events = controls->TakeEvents();
    // Turning automatic white balance back on must raise the inactive flag on the temperature
    // again.
    EXPECT_EQ(flagsOf(events, V4L2_CID_WHITE_BALANCE_TEMPERATURE), V4L2_CTRL_FLAG_INACTIVE);

    // A change made through another descriptor (another program) arrives as a value event.
    std::unique_ptr<UsbControls> other = UsbControls::Open(kNodeOf[kHd1080], &error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_EQ(other->Set(V4L2_CID_BRIGHTNESS, 33).error, 0);
    events = controls->TakeEvents();
    // The other handle's brightness set reaches this subscription as exactly one event, with no
    // flags change riding along.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, uint32_t(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(events[0].value, 33);
    // TakeEvents drains the queue: a second call right away finds nothing.
    EXPECT_TRUE(controls->TakeEvents().empty());
}

TEST_F(EmulatedControls, RememberedValuesComeBackAfterAReplugAndARefusedOneIsSkipped) {
    TempFolder folder;
    const std::string file = folder.path() + "/camera_controls.json";
    const UsbCameraIdentity camera = IdentifyUsbCamera(kNodeOf[kHd1080]);
    ASSERT_NE(camera.key, "");
    std::vector<std::string> said;
    // said collects each line RememberedControls reports through its callback, so the test can
    // count how often a skip is reported.
    RememberedControls remembered(file, [&](const std::string& line) { said.push_back(line); });
    std::string error;
    // exposure_time_absolute is listed before the auto_exposure change that frees it, yet
    // expectRemembered requires it to end at 300.
    ASSERT_TRUE(remembered.Remember(camera, "HD USB Camera",
                                    {{"brightness", 20},
                                     {"exposure_time_absolute", 300},  // freed by the next
                                     {"auto_exposure", V4L2_EXPOSURE_MANUAL},
                                     {"zoom_absolute", 5},   // the camera refuses every set
                                     {"tilt_absolute", 1}},  // a control it does not have
                                    &error))
        << error;
    std::vector<AppliedControls> applied;
    // The hook runs each time a stream starts, so ApplyTo sets the remembered values again at
    // every start, replug included.
    usb.SetStreamStartedHook([&](const std::string& path) {
        EXPECT_EQ(path, kNodeOf[kHd1080]);
        applied.push_back(remembered.ApplyTo(path));
    });
    const auto expectRemembered = [&] {
        EXPECT_EQ(Value(V4L2_CID_BRIGHTNESS), 20);
        EXPECT_EQ(Value(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
        EXPECT_EQ(Value(V4L2_CID_EXPOSURE_ABSOLUTE), 300);
        EXPECT_EQ(Value(V4L2_CID_ZOOM_ABSOLUTE), 0);
    };
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
    ASSERT_EQ(applied.size(), 1u);
    // Three set (brightness, auto_exposure, exposure_time_absolute), two skipped: tilt because the
    // camera lacks it, zoom because it refuses every set, tilt reported first.
    EXPECT_EQ(applied[0].applied, 3);
    ASSERT_EQ(applied[0].skipped.size(), 2u);
    EXPECT_EQ(applied[0].skipped[0],
              "camera_controls.json: HD USB Camera: tilt_absolute=1 skipped: the camera has no "
              "such control");
    EXPECT_EQ(applied[0].skipped[1],
              "camera_controls.json: HD USB Camera: zoom_absolute=5 skipped: the camera refused "
              "it (Input/output error)");
    expectRemembered();

    // Pulled and plugged back: the camera comes back with its own values, then the
    // remembered ones are set again as it starts streaming.
    ASSERT_EQ(Emulator::Get().play(kNodeOf[kHd1080], "unplug"), 0);
    ASSERT_TRUE(PumpUntil(usb, [&] { return log.Count(UsbEvent::DeviceLost) > 0; }));
    usb.TearDownGraph();
    ASSERT_EQ(Emulator::Get().play(kNodeOf[kHd1080], "replug"), 0);
    controls = UsbControls::Open(kNodeOf[kHd1080], &error);
    ASSERT_NE(controls, nullptr) << error;
    // Brightness back at 0 proves the replug restored the camera's own value, so the 20 seen after
    // the next start comes from the hook.
    EXPECT_EQ(Value(V4L2_CID_BRIGHTNESS), 0);
    usb.NewGraph();
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
    ASSERT_EQ(applied.size(), 2u);
    expectRemembered();
    // What the camera did not take is skipped at each start, and said once.
    EXPECT_EQ(applied[1].skipped, applied[0].skipped);
    // The same two skips occur at both starts, yet the callback heard each only once.
    EXPECT_EQ(said, applied[0].skipped);
}

TEST_F(EmulatedControls, ADamagedFileIsKeptAsideAndTheCameraKeepsItsOwnValues) {
    TempFolder folder;
    const std::string file = folder.path() + "/camera_controls.json";
    // The JSON stops after "brightness": 30, so the file cannot be parsed.
    std::ofstream(file) << "{\"cameras\": {\"" << IdentifyUsbCamera(kNodeOf[kHd1080]).key
                        << "\": {\"controls\": {\"brightness\": 30,";
    RememberedControls remembered(file);
    // A file that cannot be parsed sets nothing: brightness stays at the camera's 0 instead of the
    // 30 the partial text names.
    const AppliedControls applied = remembered.ApplyTo(kNodeOf[kHd1080]);
    EXPECT_EQ(applied.applied, 0);
    EXPECT_EQ(Value(V4L2_CID_BRIGHTNESS), 0);
    // The damaged file is renamed with .bad appended and no longer exists under its own name.
    EXPECT_TRUE(std::filesystem::exists(file + ".bad"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(EmulatedControls, CommandLineListsSetsAndRefusesWithExitCodes) {
    const test::ProgramResult list = Cli({"usb", "controls", "0"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The listing prints a group heading and then each control, indented, with its value, range or
    // menu, default, flags and display name.
    EXPECT_NE(list.out.find("User Controls\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("  brightness                   int   0                  -64..64 "
                            "step 1; default 0; flags -  \"Brightness\"\n"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("auto_exposure                menu  3 (Aperture Priority Mode) "
                            "1=Manual Mode, 3=Aperture Priority Mode"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("exposure_time_absolute       int   157                1..5000 step "
                            "1; default 157; flags inactive"),
              std::string::npos)
        << list.out;

    struct Case {
        const char* name;
        std::vector<std::string> assignments;
        int exitCode;
        const char* out;
        const char* err;
    };
    // Exit code 0 when every assignment was set; 1 when the camera refused one, the others still
    // set and each read back; 2 when an assignment fails the checks against the listing, in which
    // case nothing is set and nothing is printed.
    const Case cases[] = {
        {"set and read back",
         {"brightness=12", "auto_exposure=manual mode", "Exposure Time, Absolute=300"},
         0,
         "brightness=12\nauto_exposure=Manual Mode\nexposure_time_absolute=300\n",
         ""},
        {"refused by the camera",
         {"contrast=40", "zoom_absolute=5"},
         1,
         "contrast=40\nzoom_absolute=0\n",
         "orvx-cli: zoom_absolute=5 refused: the camera refused it (Input/output error); it is "
         "0\n"},
        {"ruled by its automatic partner",
         {"exposure_time_absolute=300"},
         1,
         "exposure_time_absolute=157\n",
         "orvx-cli: exposure_time_absolute=300 refused: the control cannot be set now "
         "(read-only, or its automatic partner rules it) (Permission denied); it is 157\n"},
        {"no such control: nothing set",
         {"contrast=10", "focus_absolute=3"},
         2,
         "",
         "orvx-cli: the camera has no control focus_absolute (try: orvx-cli usb controls 0); "
         "nothing was changed\n"},
        {"out of range: nothing set",
         {"contrast=10", "brightness=65"},
         2,
         "",
         "orvx-cli: brightness=65: out of range -64..64; nothing was changed\n"},
        {"not a value", {"brightness=bright"}, 2, "", "not a value of this control"},
        {"a hole in the menu", {"auto_exposure=2"}, 2, "", "not an entry of the menu"},
        {"no value", {"brightness"}, 2, "", "expected NAME=VALUE, got brightness"},
    };
    // Each run is a program of its own with its own emulated camera: what one sets, the next
    // does not see; a run that changes nothing prints no read-back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"usb", "controls", "0"};
        // Every assignment goes to camera 0 in a single run.
        arguments.insert(arguments.end(), c.assignments.begin(), c.assignments.end());
        const test::ProgramResult result = Cli(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }

    // Index 7 names no camera, which ends with exit code 1, not the 2 of a bad assignment.
    const test::ProgramResult noCamera = Cli({"usb", "controls", "7"});
    EXPECT_EQ(noCamera.exitCode, 1);
    EXPECT_NE(noCamera.err.find("no USB camera with index 7"), std::string::npos) << noCamera.err;
}

}  // namespace
}  // namespace orvx
