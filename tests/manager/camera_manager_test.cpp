// CameraManager dispatching to a fake USB camera, the simulated WiFi camera, or nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "base/text.h"
#include "capture/manager/camera_manager.h"
#include "capture/usb/sample_grabber_callback.h"
#include "media/avi_repair.h"
#include "media/capture_names.h"
#include "tests/media/media_test_support.h"
#include "tests/usb/camera_folder_test.h"
#include "tests/usb/usb_test_support.h"
#include "tests/wifi/simulated_camera.h"

namespace orvx {
namespace {

using namespace orvx::testing;

class CameraManagerTest : public CameraFolderTest {
protected:
    // The recording comes from TestUsbRecording(), not from the fixture, so a recording a test
    // left running is stopped here before the folder is removed.
    void TearDown() override {
        TestUsbRecording().Target().Stop();
        CameraFolderTest::TearDown();
    }
    // The name comes from the local time, so two calls close together can give the same path; the
    // second-recording test guards against that.
    std::u16string NewRecordingPath() const {
        return RecordingPath(AnsiToWide(folder.path()), LocalTimeNow());
    }
    size_t FilesIn(const std::string& path) const {
        // The error_code overload keeps a missing folder from throwing; it counts as zero files.
        std::error_code ignored;
        if (!std::filesystem::is_directory(path, ignored))
            return 0;
        size_t n = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path))
            ++n;
        return n;
    }
    // What the viewer hands over from Application: the USB recording, the resolution lock and
    // the picture folder.
    CameraHost Host() {
        // The picture folder lies under the test folder, so snapshots are found and counted there.
        return {TestUsbRecording().Target(), resolutionLock,
                [this] { return AnsiToWide(folder.path() + "/pictures"); }};
    }
    std::mutex resolutionLock;
};

TEST_F(CameraManagerTest, DoesNothingWithoutACamera) {
    // With no fake camera added, start and stop give -1, no snapshot is queued and no file
    // appears; only ChangeFormat succeeds and keeps the label.
    CameraManager camera(Host());
    EXPECT_FALSE(camera.StartPreview(0, 320, 240));
    EXPECT_EQ(camera.StartRecording(NewRecordingPath()), -1);
    EXPECT_EQ(camera.StopRecording(), -1);
    camera.TakeSnapshot();
    EXPECT_EQ(SampleGrabberCallback::Instance().snapshotRequested, 0);
    EXPECT_EQ(camera.ChangeFormat(u"MJPG-640*480-30FPS"), kUsbOk);
    EXPECT_EQ(camera.formatLabel, u"MJPG-640*480-30FPS");
    EXPECT_FALSE(camera.usb.running());
    EXPECT_FALSE(TestUsbRecording().recording);
    EXPECT_EQ(FilesIn(folder.path()), 0u);
}

TEST_F(CameraManagerTest, StopRecordingWithNothingRunningChangesNothing) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    CameraManager camera(Host());
    camera.sourceKind = SourceKind::Usb;
    EXPECT_EQ(camera.StopRecording(), 0);
    EXPECT_FALSE(TestUsbRecording().recording);
    EXPECT_FALSE(TestUsbRecording().writer.IsRecording());
    camera.sourceKind = SourceKind::Wifi;
    EXPECT_EQ(camera.StopRecording(), 0);
    EXPECT_FALSE(camera.wifi.IsRecording());
    EXPECT_EQ(FilesIn(folder.path()), 0u);
}

TEST_F(CameraManagerTest, StartsAUsbPreviewByPositionWhenTheIndexWasNeverListed) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    CameraManager camera(Host());
    camera.sourceKind = SourceKind::Usb;
    EXPECT_TRUE(camera.StartPreview(0, 320, 240));
    EXPECT_TRUE(camera.usb.running());
    // Position 3 does not exist with one camera. The failed start also stops the preview that was
    // running, yet a start at 0 afterwards must succeed.
    EXPECT_FALSE(camera.StartPreview(3, 320, 240));
    EXPECT_FALSE(camera.usb.running());
    EXPECT_TRUE(camera.StartPreview(0, 320, 240)) << "a failed start leaves the engine usable";
}

TEST_F(CameraManagerTest, ChangesTheUsbFormatByRebuildingTheGraph) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    CameraManager camera(Host());
    camera.sourceKind = SourceKind::Usb;
    ASSERT_TRUE(camera.StartPreview(0, 320, 240));
    EXPECT_EQ(camera.ChangeFormat(u"MJPG-640*480-30FPS"), kUsbOk);
    EXPECT_EQ(camera.formatLabel, u"MJPG-640*480-30FPS");
    EXPECT_EQ(camera.usb.RunningLabel(), u"MJPG-640*480-30FPS");
    // The label becomes 640*480, but the video width stays at the 320 the preview was started
    // with.
    EXPECT_EQ(camera.usb.VideoWidth(), 320) << "the picture keeps its rectangle";
}

TEST_F(CameraManagerTest, FinalisesTheFirstUsbRecordingBeforeTheSecondStarts) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    CameraManager camera(Host());
    camera.sourceKind = SourceKind::Usb;
    ASSERT_TRUE(camera.StartPreview(0, 320, 240));
    Recording& writer = TestUsbRecording().writer;
    const std::u16string first = NewRecordingPath();
    ASSERT_EQ(camera.StartRecording(first), 0);
    ASSERT_TRUE(PumpUntil(camera.usb, [&] { return writer.FramesWritten() >= 3; }));
    std::u16string second = NewRecordingPath();
    // If both names came from the same moment, a fixed second name keeps the second recording from
    // overwriting the first.
    if (second == first)
        second = AnsiToWide(folder.path() + "/second.avi");
    ASSERT_EQ(camera.StartRecording(second), 0);
    // The first file is checked before StopRecording, so starting the second must already have
    // finalised the first at 320 by 240.
    const AviCheck firstCheck = CheckAvi(WideToAnsi(first));
    EXPECT_TRUE(firstCheck.finalised);
    EXPECT_TRUE(firstCheck.consistent) << firstCheck.problem;
    EXPECT_EQ(firstCheck.width, 320);
    EXPECT_EQ(firstCheck.height, 240);
    ASSERT_TRUE(PumpUntil(camera.usb, [&] { return writer.FramesWritten() >= 3; }));
    EXPECT_EQ(camera.StopRecording(), 0);
    EXPECT_FALSE(TestUsbRecording().recording);
    EXPECT_TRUE(CheckAvi(WideToAnsi(second)).finalised);
}

TEST_F(CameraManagerTest, ServesAUsbSnapshotRequestedBeforeTheGraphRuns) {
    ASSERT_TRUE(AddFakeCamera(SmallCamera(1)));
    CameraManager camera(Host());
    camera.sourceKind = SourceKind::Usb;
    SampleGrabberCallback& grabber = SampleGrabberCallback::Instance();
    // The grabber is one instance whose counter outlives each test, so success is a count above
    // the value read here, not a fixed number.
    const uint64_t served = grabber.LastSnapshot().snapshotsServed;
    camera.TakeSnapshot();
    // The request is counted at once though no graph runs; StartPreview must then serve it.
    EXPECT_EQ(grabber.snapshotRequested, 1);
    ASSERT_TRUE(camera.StartPreview(0, 320, 240));
    ASSERT_TRUE(
        PumpUntil(camera.usb, [&] { return grabber.LastSnapshot().snapshotsServed > served; }));
    const auto outcome = grabber.LastSnapshot();
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(WideToAnsi(outcome.path).rfind(folder.path() + "/pictures/", 0), 0u)
        << "in the host's picture folder: " << WideToAnsi(outcome.path);
    // 54 bytes before the pixels, then 4 bytes per pixel: 54 + 320 × 240 × 4 = 307254.
    EXPECT_EQ(std::filesystem::file_size(WideToAnsi(outcome.path)), 54u + 320u * 240u * 4u);
}

class CameraManagerWifiTest : public CameraManagerTest {
protected:
    void SetUp() override {
        CameraManagerTest::SetUp();
        // The simulator starts first because the manager is built with its URL; TearDown drops the
        // manager before the simulator.
        simulator = StartCamera(SmallPictures());
        ASSERT_TRUE(simulator);
        camera = std::make_unique<CameraManager>(Host(), simulator->Url());
        camera->sourceKind = SourceKind::Wifi;
        ASSERT_TRUE(camera->wifi.LoadCameraInfo());
    }
    void TearDown() override {
        camera.reset();
        simulator.reset();
        CameraManagerTest::TearDown();
    }
    std::unique_ptr<camsim::CameraSimulator> simulator;
    std::unique_ptr<CameraManager> camera;
};

TEST_F(CameraManagerWifiTest, AsksForTheResolutionOnItsOwnThreadOneRequestAtATime) {
    std::u16string label;
    for (const auto& [key, format] : camera->wifi.Resolutions()) {
        if (format.width == 320)
            label = key;
    }
    ASSERT_FALSE(label.empty());
    {
        // While another request holds the lock, the change waits and the caller goes on.
        std::lock_guard held(resolutionLock);
        // While the test holds resolutionLock, ChangeFormat still returns at once with the new
        // label and the simulator stays at 160x120, so the request waits on another thread; once
        // the lock is released, 320x240 arrives.
        EXPECT_EQ(camera->ChangeFormat(label), kUsbOk);
        EXPECT_EQ(camera->formatLabel, label);
        EXPECT_EQ(simulator->CurrentResolution(), "160x120");
    }
    EXPECT_TRUE(WaitUntil([&] { return simulator->CurrentResolution() == "320x240"; }));
}

TEST_F(CameraManagerWifiTest, WritesTheNextPictureToATimeNamedJpegInThePictureFolder) {
    ASSERT_TRUE(camera->StartPreview(0, 0, 0));
    camera->TakeSnapshot();
    ASSERT_TRUE(WaitUntil([&] { return !camera->wifi.IsSnapshotPending(); }));
    const std::string pictures = folder.path() + "/pictures";
    ASSERT_EQ(FilesIn(pictures), 1u);
    const auto entry = *std::filesystem::directory_iterator(pictures);
    EXPECT_EQ(entry.path().extension(), ".jpg");
    // 27 characters: a time stamp to the millisecond plus ".jpg".
    EXPECT_EQ(entry.path().filename().string().size(),
              std::string("2024-03-05-14-07-59-123.jpg").size());
    const auto bytes = test::ReadBytes(entry.path().string());
    ASSERT_GE(bytes.size(), 4u);
    // The file must begin with the two bytes every JPEG starts with.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
}

TEST_F(CameraManagerWifiTest, RecordsAndStopsTheWifiStream) {
    ASSERT_TRUE(camera->StartPreview(0, 0, 0));
    const std::u16string path = NewRecordingPath();
    EXPECT_EQ(camera->StartRecording(path), 0);
    EXPECT_TRUE(camera->wifi.IsRecording());
    // More than five pictures served means the stream ran while recording before it is stopped and
    // checked as a finalised AVI.
    ASSERT_TRUE(WaitUntil([&] { return simulator->PicturesServed() > 5; }));
    EXPECT_EQ(camera->StopRecording(path), 0);
    EXPECT_FALSE(camera->wifi.IsRecording());
    EXPECT_TRUE(CheckAvi(WideToAnsi(path)).finalised);
}

}  // namespace
}  // namespace orvx
