// The USB engine against real GStreamer graphs fed by fake cameras.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "capture/usb/sample_grabber_callback.h"
#include "media/avi_repair.h"
#include "media/capture_names.h"
#include "tests/usb/camera_folder_test.h"
#include "tests/usb/usb_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

// g_object_get returns a copy of the string property, which g_free releases. A null device gives
// "".
std::string ElementDevice(GstElement* element) {
    gchar* path = nullptr;
    g_object_get(element, "device", &path, nullptr);
    std::string text = path != nullptr ? path : "";
    g_free(path);
    return text;
}

// Searches the device map by comparing paths, and returns -1 when no path matches.
int32_t IndexOfPath(const UsbCapture& usb, const std::string& path) {
    for (const auto& [index, device] : usb.devices) {
        if (WideToAnsi(device.devicePath) == path)
            return index;
    }
    return -1;
}

class UsbEnumeration : public FakeCameraTest {};

// With no fake cameras, enumeration reports kUsbNotFound and leaves the count at zero.
TEST_F(UsbEnumeration, ReportsNotFoundWithoutCameras) {
    UsbCapture usb{TestUsbRecording().Target()};
    EXPECT_EQ(usb.EnumerateDevices(), kUsbNotFound);
    EXPECT_TRUE(usb.devices.empty());
    EXPECT_EQ(usb.deviceCount, 0);
}

// Enumerating again picks up the second camera. Both share one friendly name, so only their paths
// tell them apart.
TEST_F(UsbEnumeration, ListsTwoCamerasOfTheSameModelUnderTheirOwnPaths) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    UsbCapture usb{TestUsbRecording().Target()};
    EXPECT_EQ(usb.EnumerateDevices(), kUsbNothingMore);
    ASSERT_EQ(usb.devices.size(), 1u);
    EXPECT_EQ(usb.deviceCount, 1);
    EXPECT_EQ(usb.devices.at(0).friendlyName, u"ORVX Fake Camera");
    EXPECT_EQ(usb.devices.at(0).devicePath, u"/dev/orvx-fake-video1");

    ASSERT_TRUE(AddFakeCamera(SmallCamera(2)));
    usb.EnumerateDevices();
    ASSERT_EQ(usb.devices.size(), 2u);
    EXPECT_EQ(usb.deviceCount, 2);
    EXPECT_EQ(usb.devices.at(0).friendlyName, usb.devices.at(1).friendlyName);
    EXPECT_NE(usb.devices.at(0).devicePath, usb.devices.at(1).devicePath);
}

// usb keeps the list it made before the replug, while fresh shows the new order. Binding usb's old
// index must still open video2, because binding goes by the stored path.
TEST_F(UsbEnumeration, BindsByStoredPathAfterTheOrderChanged) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    ASSERT_TRUE(AddFakeCamera(SmallCamera(2)));
    UsbCapture usb{TestUsbRecording().Target()};
    usb.EnumerateDevices();
    const int32_t second = IndexOfPath(usb, "/dev/orvx-fake-video2");
    ASSERT_GE(second, 0);

    // Unplugging and replugging the other camera changes the monitor's order.
    ASSERT_TRUE(RemoveFakeCamera("/dev/orvx-fake-video1"));
    // The replugged camera now appears after video2 in the monitor's order.
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    UsbCapture fresh{TestUsbRecording().Target()};
    fresh.EnumerateDevices();
    ASSERT_NE(IndexOfPath(fresh, "/dev/orvx-fake-video2"), second) << "order did not change";

    // The bound element belongs to the caller, which unrefs it.
    GstElement* element = nullptr;
    ASSERT_EQ(usb.BindDevice(second, &element), kUsbOk);
    EXPECT_EQ(ElementDevice(element), "/dev/orvx-fake-video2");
    gst_object_unref(element);
}

// With an empty list, index 0 binds the first camera by position.
TEST_F(UsbEnumeration, BindsByPositionWhenTheIndexWasNeverListedAndFailsPastTheEnd) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    UsbCapture usb{TestUsbRecording().Target()};  // not enumerated: devices is empty
    GstElement* element = nullptr;
    ASSERT_EQ(usb.BindDevice(0, &element), kUsbOk);
    EXPECT_EQ(ElementDevice(element), "/dev/orvx-fake-video1");
    gst_object_unref(element);
    element = nullptr;
    // Index 5 is past the single camera, so the bind fails and element stays null.
    EXPECT_EQ(usb.BindDevice(5, &element), kUsbNothingMore);
    EXPECT_EQ(element, nullptr);
}

// The stored entry keeps index 0, but its path matches no camera, so binding fails and Start
// reports kUsbMissingInput without running.
TEST_F(UsbEnumeration, NeverBindsAStoredDeviceWhosePathIsGone) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    UsbCapture usb{TestUsbRecording().Target()};
    usb.EnumerateDevices();
    usb.devices[0].devicePath = u"/dev/elsewhere";
    GstElement* element = nullptr;
    EXPECT_EQ(usb.BindDevice(0, &element), kUsbNothingMore);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(usb.Start(0, 320, 240), kUsbMissingInput);
    EXPECT_FALSE(usb.running());
}

// The camera present at enumeration gives no arrival. PumpUntil drives usb until the second
// camera's arrival is logged.
TEST_F(UsbEnumeration, ReportsAPluggedInCameraAsAnArrivalButNotThoseAlreadyThere) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    EventLog log;
    UsbCapture usb{TestUsbRecording().Target()};
    usb.SetEventTarget(log.Target());
    usb.EnumerateDevices();
    EXPECT_EQ(log.Count(UsbEvent::DeviceArrival), 0);
    ASSERT_TRUE(AddFakeCamera(SmallCamera(2)));
    EXPECT_TRUE(PumpUntil(usb, [&] { return log.Count(UsbEvent::DeviceArrival) == 1; }));
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 0);
}

// Formats of a device whose capability list has duplicate labels and a format outside the
// name table.
class UsbFormatList : public FakeCameraTest {
protected:
    // The YUY2 320*240 entry appears twice. The list keeps the first, so its maxFps stays 30.
    void SetUp() override {
        FakeCameraTest::SetUp();
        FakeCameraSpec camera = StandardFakeCamera(1);
        camera.capabilities = {
            {"YUY2", 320, 240, {{30, 1}}},          {"MJPG", 640, 480, {{30, 1}}},
            {"YUY2", 320, 240, {{30, 1}, {60, 1}}},  // same label, higher maximum: dropped
            {"NV12", 320, 240, {{30, 1}}},          {"YUY2", 160, 120, {{30000, 1001}}},
        };
        ASSERT_TRUE(AddFakeCamera(camera));
        usb.EnumerateDevices();
    }
    UsbCapture usb{TestUsbRecording().Target()};
};

// Labels sort by code unit: 'M' < 'U' < 'Y', and within YUY2, "160" comes before "320". 30000/1001
// is 29.97 frames per second, listed as 29FPS.
TEST_F(UsbFormatList, ListsLabelsInCodeUnitOrderWithTheFirstCapabilityCurrent) {
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    std::vector<std::u16string> labels;
    for (const auto& [label, format] : usb.formats)
        labels.push_back(label);
    // The NV12 entry has no name in the table, so it appears under an UNKNOWN label.
    const std::vector<std::u16string> expected = {u"MJPG-640*480-30FPS",
                                                  u"UNKNOWN_0x3231564e-320*240-30FPS",
                                                  u"YUY2-160*120-29FPS", u"YUY2-320*240-30FPS"};
    EXPECT_EQ(labels, expected);
    for (const auto& [label, format] : usb.formats) {
        EXPECT_EQ(format.isCurrent, label == u"YUY2-320*240-30FPS") << WideToAnsi(label);
    }
    EXPECT_EQ(usb.formats.at(u"YUY2-320*240-30FPS").maxFps, 30);
    EXPECT_EQ(usb.currentWidth, 320);
    EXPECT_EQ(usb.currentHeight, 240);
    EXPECT_EQ(usb.RunningLabel(), u"YUY2-320*240-30FPS");
}

// A known label switches format and size. A label whose size is offered by no capability still
// returns kUsbOk but keeps the running format and its 640*480 size.
TEST_F(UsbFormatList, AppliesAKnownLabelAndKeepsTheFormatForAnUnknownOne) {
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    ASSERT_EQ(usb.StartWithFormat(0, u"MJPG-640*480-30FPS", 0, 0, 320, 240), kUsbOk);
    EXPECT_EQ(usb.RunningLabel(), u"MJPG-640*480-30FPS");
    EXPECT_EQ(usb.currentWidth, 640);

    // No capability has a 9999*1 size, so the previous MJPG format stays in place.
    ASSERT_EQ(usb.StartWithFormat(0, u"MJPG-9999*1-30FPS", 0, 0, 320, 240), kUsbOk);
    EXPECT_EQ(usb.RunningLabel(), u"MJPG-640*480-30FPS");
    EXPECT_EQ(usb.currentWidth, 640);
    EXPECT_EQ(usb.currentHeight, 480);
    EXPECT_EQ(usb.ApplyFormat(u"not a label"), kUsbNotFound);

    // The device keeps the applied format across a plain restart, as a camera does.
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    EXPECT_EQ(usb.RunningLabel(), u"MJPG-640*480-30FPS");
}

// The added entry copies MJPG 640*480 with 15 fps, which no capability offers. Only size and
// subtype match, so ApplyFormat reports kUsbNothingMore.
TEST_F(UsbFormatList, MatchesLooselyWhenOnlySizeAndSubtypeAgree) {
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    VideoFormat other = usb.formats.at(u"MJPG-640*480-30FPS");
    other.fps = 15;
    other.maxFps = 15;
    usb.formats.emplace(u"MJPG-640*480-15FPS", other);
    // A width of 1 marks the field, so any write to it would show.
    usb.currentWidth = 1;
    EXPECT_EQ(usb.ApplyFormat(u"MJPG-640*480-15FPS"), kUsbNothingMore);
    EXPECT_EQ(usb.currentWidth, 1) << "a loose match leaves the current size alone";
}

// One running graph with a collecting surface and a temporary picture and video folder.
class UsbGraph : public CameraFolderTest {
protected:
    // The counters are atomic so the test can poll them through PumpUntil while frames are being
    // presented.
    struct CountingSurface : VideoSurface {
        std::atomic<int> frames{0};
        std::atomic<int> lastWidth{0}, lastHeight{0}, lastStride{0};
        std::atomic<int> visibleChanges{0};
        void PresentFrame(BgrxFrame frame) override {
            lastWidth = frame.width;
            lastHeight = frame.height;
            lastStride = frame.stride;
            ++frames;
        }
        void SetRectangle(int32_t, int32_t, int32_t, int32_t) override {}
        void SetVisible(bool) override { ++visibleChanges; }
    };

    // The event target and the surface are set before enumeration, so every later start reports to
    // them.
    void SetUp() override {
        CameraFolderTest::SetUp();
        ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
        usb.SetEventTarget(log.Target());
        usb.SetVideoSurface(surface);
        usb.EnumerateDevices();
    }
    // For every test, the recording is ended before the graph is torn down.
    void TearDown() override {
        usb.EndUsbRecording();
        usb.TearDownGraph();
        CameraFolderTest::TearDown();
    }

    // The counter is compared with a value read before the request, so a snapshot served earlier
    // cannot satisfy the wait.
    bool WaitForSnapshot(uint64_t servedBefore) {
        return PumpUntil(usb, [&] {
            return SampleGrabberCallback::Instance().LastSnapshot().snapshotsServed > servedBefore;
        });
    }

    EventLog log;
    std::shared_ptr<CountingSurface> surface = std::make_shared<CountingSurface>();
    UsbCapture usb{TestUsbRecording().Target()};
};

TEST_F(UsbGraph, RunsANamedGraphThatFeedsThePreviewSurface) {
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    EXPECT_TRUE(usb.running());
    // The graph name must start with "FilterGraph 0x" and contain " pid ".
    EXPECT_EQ(usb.GraphName().rfind("FilterGraph 0x", 0), 0u) << usb.GraphName();
    EXPECT_NE(usb.GraphName().find(" pid "), std::string::npos);
    ASSERT_TRUE(PumpUntil(usb, [&] { return surface->frames > 3; }));
    EXPECT_EQ(surface->lastWidth, 320);
    EXPECT_EQ(surface->lastHeight, 240);
    // The stride is at least 320 * 4 = 1280 bytes, so padded rows are allowed.
    EXPECT_GE(surface->lastStride, 320 * 4);

    // A second start tears the first graph down and builds a new one.
    ASSERT_EQ(usb.StartWithFormat(0, u"MJPG-640*480-30FPS", 0, 0, 320, 240), kUsbOk);
    // Frames are counted from before the restart, so the check sees frames from the new 640-wide
    // graph.
    const int before = surface->frames;
    ASSERT_TRUE(PumpUntil(usb, [&] { return surface->frames > before + 3; }));
    EXPECT_EQ(surface->lastWidth, 640);
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 0);
}

TEST_F(UsbGraph, WritesAnUprightTopDownBitmapOfTheNextFrame) {
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    // The served counter is read before the request, for WaitForSnapshot.
    const uint64_t served = SampleGrabberCallback::Instance().LastSnapshot().snapshotsServed;
    SampleGrabberCallback::Instance().RequestSnapshot(AnsiToWide(folder.path() + "/pictures"));
    ASSERT_TRUE(WaitForSnapshot(served));
    const auto outcome = SampleGrabberCallback::Instance().LastSnapshot();
    ASSERT_TRUE(outcome.written);
    const std::string path = WideToAnsi(outcome.path);
    EXPECT_EQ(path.rfind(folder.path() + "/pictures/", 0), 0u) << path;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    // The file is the 54-byte BMP header plus 320 * 240 * 4 = 307200 pixel bytes, with no padding
    // because each 1280-byte row is a multiple of 4.
    ASSERT_EQ(bytes.size(), 54u + 320u * 240u * 4u);
    int32_t width = 0, height = 0;
    uint16_t bitCount = 0;
    // Offsets 18, 22 and 28 are the width, height and bit count of the BMP info header. A negative
    // height means the rows are stored top-down.
    std::memcpy(&width, &bytes[18], 4);
    std::memcpy(&height, &bytes[22], 4);
    std::memcpy(&bitCount, &bytes[28], 2);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, -240);
    EXPECT_EQ(bitCount, 32);
    // Each stored pixel is in BGRx order, so the first three bytes are reversed to build an Rgb.
    auto pixel = [&](int x, int y) {  // rows top-down, BGRx
        const size_t at = 54 + (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4;
        return Rgb{bytes[at + 2], bytes[at + 1], bytes[at]};
    };
    // Three corners are sampled 8 pixels in: 311 = 319 - 8 and 231 = 239 - 8.
    EXPECT_TRUE(LooksLikeUprightSmpte(pixel(8, 8), pixel(311, 8), pixel(8, 231)));
}

TEST_F(UsbGraph, ServesASnapshotRequestedBeforeAnyGraphWithTheNextGraphsFirstFrame) {
    const uint64_t served = SampleGrabberCallback::Instance().LastSnapshot().snapshotsServed;
    SampleGrabberCallback::Instance().RequestSnapshot(AnsiToWide(folder.path() + "/pictures"));
    // With no frame data, BufferCB reports kUsbMissingInput and leaves the request pending, so the
    // next graph's first frame serves it.
    EXPECT_EQ(SampleGrabberCallback::Instance().BufferCB(0, nullptr, 0), kUsbMissingInput);
    EXPECT_EQ(SampleGrabberCallback::Instance().snapshotRequested, 1) << "the request stays";
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    ASSERT_TRUE(WaitForSnapshot(served));
    EXPECT_TRUE(SampleGrabberCallback::Instance().LastSnapshot().written);
    EXPECT_EQ(SampleGrabberCallback::Instance().snapshotRequested, 0);
}

// An empty folder still counts as a served request, but it writes no file and reports its cause.
TEST(UsbSnapshot, ARequestWithoutAFolderFailsWithItsCauseAndWritesNothing) {
    SampleGrabberCallback& callback = SampleGrabberCallback::Instance();
    const uint64_t served = callback.LastSnapshot().snapshotsServed;
    // A height of -2 describes a top-down frame of 2 * 2 pixels at 4 bytes each, 16 bytes in all.
    callback.width = 2;
    callback.height = -2;
    const std::vector<uint8_t> frame(2 * 2 * 4, 0x80);
    callback.RequestSnapshot(u"");
    EXPECT_EQ(callback.BufferCB(0, frame.data(), frame.size()), kUsbOk);
    const auto outcome = callback.LastSnapshot();
    EXPECT_EQ(outcome.snapshotsServed, served + 1);
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.path.empty());
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->cause, "no picture folder was given");
    EXPECT_EQ(callback.snapshotRequested, 0) << "the request is answered, not kept";
}

// The snapshot's name is taken (names carry the millisecond, so every name of the next seconds
// is planted): the bitmap goes to "<name>_2.bmp", and that is the path reported.
TEST(UsbSnapshot, ATakenNameGivesANumberedFileAndThatPathIsReported) {
    // One name is planted for each millisecond of the next five seconds, so the snapshot's
    // time-stamped name is already taken whenever it is written.
    TempFolder folder;
    const std::u16string pictures = AnsiToWide(folder.path() + "/pictures");
    std::filesystem::create_directories(folder.path() + "/pictures");
    const auto now = std::chrono::system_clock::now();
    // Each planted file holds text that the bitmap must not overwrite.
    for (int ms = 0; ms < 5000; ++ms) {
        const std::string planted =
            WideToAnsi(BmpSnapshotPath(pictures, LocalTimeAt(now + std::chrono::milliseconds(ms))));
        std::ofstream(planted) << "someone else's file";
    }
    SampleGrabberCallback& callback = SampleGrabberCallback::Instance();
    callback.width = 2;
    callback.height = -2;
    callback.bitCount = 32;
    const std::vector<uint8_t> frame(2 * 2 * 4, 0x80);
    callback.RequestSnapshot(pictures);
    ASSERT_EQ(callback.BufferCB(0, frame.data(), frame.size()), kUsbOk);
    const auto outcome = callback.LastSnapshot();
    ASSERT_TRUE(outcome.written) << (outcome.failure ? outcome.failure->Message() : "");
    const std::string path = WideToAnsi(outcome.path);
    EXPECT_TRUE(path.ends_with("_2.bmp")) << path;
    std::ifstream written(path, std::ios::binary);
    std::string start(2, '\0');
    written.read(start.data(), 2);
    EXPECT_EQ(start, "BM") << path << " is not the bitmap written";
    // Removing "_2.bmp" (6 characters) and adding ".bmp" gives the planted name, whose content
    // must be unchanged.
    const std::string planted = path.substr(0, path.size() - 6) + ".bmp";
    std::ifstream first(planted);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "someone else's file");
}

// Each instance records from the format label given as the parameter.
class UsbRecording : public UsbGraph, public ::testing::WithParamInterface<const char16_t*> {};

// Both a raw and a JPEG format must produce an MJPEG AVI whose first frame decodes upright.
TEST_P(UsbRecording, RecordsAFileThatPlaysUpright) {
    ASSERT_EQ(usb.StartWithFormat(0, GetParam(), 0, 0, 320, 240), kUsbOk);
    const std::u16string path = RecordingPath(AnsiToWide(folder.path()), LocalTimeNow());
    ASSERT_EQ(usb.StartUsbRecording(path), 0);
    // The check uses at least, not exactly, because frames can keep arriving until
    // EndUsbRecording.
    const uint32_t wanted = 8;
    ASSERT_TRUE(
        PumpUntil(usb, [&] { return TestUsbRecording().writer.FramesWritten() >= wanted; }));
    usb.EndUsbRecording();

    const std::string file = WideToAnsi(path);
    const AviCheck check = CheckAvi(file);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_TRUE(check.finalised);
    EXPECT_GE(check.frames, wanted);
    const std::string probe = RunCommand(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
        file + "'");
    // ffprobe's CSV line must start with the codec name mjpeg.
    EXPECT_EQ(probe.rfind("mjpeg,", 0), 0u) << probe;
    const auto rgb = DecodeFirstFrame(file);
    // The size comes from the running format: 320*240 for YUY2 and 640*480 for MJPG.
    const int w = usb.currentWidth, h = usb.currentHeight;
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    auto pixel = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 3;
        return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    // w - 9 and h - 9 sit 8 pixels from the right and bottom edges, matching the 8-pixel inset on
    // the left and top.
    EXPECT_TRUE(LooksLikeUprightSmpte(pixel(8, 8), pixel(w - 9, 8), pixel(8, h - 9)));
}

INSTANTIATE_TEST_SUITE_P(RawAndJpegCameras, UsbRecording,
                         ::testing::Values(u"YUY2-320*240-30FPS", u"MJPG-640*480-30FPS"));

// Pulls the camera out after at least three frames are written, then checks the file and the event
// count.
TEST_F(UsbGraph, ACameraPulledOutWhileRecordingLeavesAFinishedFileAndOneLostMessage) {
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    const std::u16string path = RecordingPath(AnsiToWide(folder.path()), LocalTimeNow());
    ASSERT_EQ(usb.StartUsbRecording(path), 0);
    ASSERT_TRUE(PumpUntil(usb, [&] { return TestUsbRecording().writer.FramesWritten() >= 3; }));

    ASSERT_TRUE(RemoveFakeCamera("/dev/orvx-fake-video1"));
    ASSERT_TRUE(PumpUntil(usb, [&] { return log.Count(UsbEvent::DeviceLost) >= 1; }));
    // Both the source's error and the monitor's removal have arrived by now or arrive soon;
    // neither may post a second message.
    PumpUntil(
        usb, [] { return false; }, std::chrono::milliseconds(500));
    // The half-second pump with a never-true predicate only gives late events time to arrive, so
    // exactly one loss must be counted.
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 1);

    // What the main window does on the loss.
    usb.EndUsbRecording();
    usb.TearDownGraph();
    usb.NewGraph();
    const AviCheck check = CheckAvi(WideToAnsi(path));
    EXPECT_TRUE(check.finalised);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_GE(check.frames, 3u);

    // The camera comes back: an arrival, no loss, and the engine starts again.
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    // The count is exactly 1 because the first camera was added before SetUp's enumeration, and
    // that enumeration logs no arrival.
    ASSERT_TRUE(PumpUntil(usb, [&] { return log.Count(UsbEvent::DeviceArrival) == 1; }));
    usb.EnumerateDevices();
    EXPECT_EQ(usb.Start(0, 320, 240), kUsbOk);
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 1);
}

// Before Start the frame size is unknown, and after Start the folder does not exist. Both return
// -1 and leave recording false.
TEST_F(UsbGraph, RefusesARecordingBeforeTheFrameSizeIsKnownOrWhenTheFileCannotBeOpened) {
    EXPECT_EQ(usb.StartUsbRecording(AnsiToWide(folder.path() + "/early.avi")), -1);
    EXPECT_FALSE(TestUsbRecording().recording);
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    EXPECT_EQ(usb.StartUsbRecording(u"/nonexistent-folder/x/y.avi"), -1);
    EXPECT_FALSE(TestUsbRecording().recording);
}

}  // namespace
}  // namespace orvx
