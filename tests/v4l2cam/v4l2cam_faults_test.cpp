// What the user learns from the USB engine when a camera on v4l2src fails: pulled mid-recording,
// held by another program, closed to the user, stalled, sending broken frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "media/capture_names.h"
#include "tests/media/media_test_support.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

// Injects faults into the shared emulated cameras and checks what the USB engine reports: the
// failure code and message from CameraFailure, how many DeviceLost events the log holds, and what
// a recording kept. The fixture adds three helpers: NewPath names a recording file in a temp
// folder, Play sends a fault to one camera's node, and StoredDigests hashes a file's video chunks
// so they can be compared with the emulator's Delivered list. The cameras are shared across the
// whole test program, so a test that injects a fault plays its undo before it ends: replug,
// allowed or resume.
class EmulatedFaults : public EmulatedCameraTest {
protected:
    std::u16string NewPath() const {
        return RecordingPath(AnsiToWide(folder.path()), LocalTimeNow());
    }
    // The emulator must accept the fault name. If it refuses, the test fails with that name in the
    // message.
    void Play(int32_t camera, const char* fault) {
        ASSERT_EQ(Emulator::Get().play(kNodeOf[camera], fault), 0) << fault;
    }
    // Gives one digest per stored picture, in file order, computed with the same PictureDigest the
    // emulator's Delivered list is compared against.
    std::vector<uint64_t> StoredDigests(const std::string& file) {
        std::vector<uint64_t> digests;
        for (const auto& chunk : test::ReadAviVideoChunks(file))
            digests.push_back(PictureDigest(chunk.data(), chunk.size()));
        return digests;
    }
    TempFolder folder;
};

TEST_F(EmulatedFaults, PulledCameraEndsTheRecordingWithEveryDeliveredFrameAndIsToldOnce) {
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
    ASSERT_FALSE(usb.BeginUsbRecording(NewPath()));
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= 10; }));
    // The unplug comes only after ten frames are in the file, so the file is not empty when the
    // camera goes.
    Play(kHd1080, "unplug");
    ASSERT_TRUE(PumpUntil(usb, [&] { return log.Count(UsbEvent::DeviceLost) > 0; }));
    usb.EndUsbRecording();  // what the viewer does on the loss
    // Handling the graph's events once more after the loss must not report it again, so the count
    // stays at exactly one.
    usb.HandleGraphEvents();
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 1);

    const RecordingStatus status = usb.UsbRecordingState();
    ASSERT_EQ(status.files.size(), 1u);
    const std::string file = WideToAnsi(status.files[0]);
    const std::vector<uint64_t> stored = StoredDigests(file);
    const std::vector<uint64_t> delivered = Emulator::Get().Delivered(kNodeOf[kHd1080]);
    // Every picture the camera handed over since the recording's first one is in the file.
    ASSERT_FALSE(stored.empty());
    // Delivered restarts at each STREAMON, so it covers only this stream. Finding the file's first
    // picture in it marks where the recording began.
    const auto first = std::find(delivered.begin(), delivered.end(), stored.front());
    ASSERT_NE(first, delivered.end());
    // From that point to the end of delivery, the file must match exactly. That means no picture
    // delivered before the unplug is missing, and none is repeated.
    EXPECT_EQ(stored, std::vector<uint64_t>(first, delivered.end()));
    EXPECT_EQ(test::PlaybackProblems(file, {"mjpeg", 640, 480, "", int64_t(stored.size())}), "");
    const Outcome cause = usb.CameraFailure();
    ASSERT_TRUE(cause);
    // A pulled camera is reported as kCameraOther, and the message carries GStreamer's read error
    // text.
    EXPECT_EQ(cause->code, UsbCapture::kCameraOther);
    EXPECT_NE(cause->Message().find("Could not read from resource"), std::string::npos)
        << cause->Message();
    usb.TearDownGraph();
    Play(kHd1080, "replug");  // for the tests that follow in this program
}

TEST_F(EmulatedFaults, CameraInUseByAnotherProgramSaysSoAndWorksOnceItLetsGo) {
    // The child gst-launch-1.0 is preloaded with the same emulator, so it takes the same lock file
    // that this program's engine checks.
    OtherProgram other(kNodeOf[kYuyv480]);
    ASSERT_TRUE(other.started());
    // posix_spawnp returns before the child opens the camera. Waiting for the lock keeps the start
    // below from racing the child.
    ASSERT_TRUE(PumpUntil(usb, [&] { return StreamHeld(kNodeOf[kYuyv480]); }));

    ListFormats(kYuyv480);
    usb.StartWithFormat(kYuyv480, u"YUY2-640*480-30FPS", 0, 0, 320, 240);
    // The busy failure arrives through the graph's events, not from StartWithFormat's return
    // value, so it is pumped for.
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.CameraFailure().has_value(); }));
    const Outcome cause = usb.CameraFailure();
    EXPECT_EQ(cause->code, UsbCapture::kCameraBusy);
    EXPECT_NE(cause->Message().find("in use by another program"), std::string::npos)
        << cause->Message();
    EXPECT_NE(cause->Message().find("is busy"), std::string::npos) << cause->Message();
    EXPECT_EQ(usb.FramesCaptured(), 0u);

    // Once the child has ended and been reaped, the same camera must start normally.
    other.End();
    StartCamera(kYuyv480, u"YUY2-640*480-30FPS");
    EXPECT_FALSE(usb.CameraFailure());
}

TEST_F(EmulatedFaults, CameraTheUserMayNotOpenSaysHowToGetAccess) {
    ListFormats(kHd1080);
    Play(kHd1080, "denied");
    // With access denied, the start fails right away. HandleGraphEvents then turns that into the
    // failure the user sees.
    EXPECT_NE(usb.StartWithFormat(kHd1080, u"MJPG-640*480-30FPS", 0, 0, 320, 240), kUsbOk);
    usb.HandleGraphEvents();
    const Outcome cause = usb.CameraFailure();
    // Access is restored before any ASSERT can end the test early, so a failure here cannot leave
    // the shared camera closed to later tests.
    Play(kHd1080, "allowed");
    ASSERT_TRUE(cause);
    EXPECT_EQ(cause->code, UsbCapture::kCameraDenied);
    EXPECT_NE(cause->Message().find("no permission"), std::string::npos) << cause->Message();
    EXPECT_NE(cause->Message().find("\"video\" group"), std::string::npos) << cause->Message();
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
}

TEST_F(EmulatedFaults, StalledCameraIsNeitherLostNorShownAsDelivering) {
    StartCamera(kYuyv480, u"YUY2-320*240-30FPS");
    Play(kYuyv480, "stall");
    // Frames already on their way may still come; then none.
    uint64_t before = 0;
    // The count is treated as stable only when it has not changed since the last pump and is still
    // unchanged after a further 150 ms. For example, 100 then 102 keeps waiting, while 102, 102
    // and 102 after the sleep ends the wait.
    ASSERT_TRUE(PumpUntil(usb, [&] {
        const uint64_t now = usb.FramesCaptured();
        const bool still = now == before;
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return still && usb.FramesCaptured() == now;
    }));
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 0);
    EXPECT_FALSE(usb.CameraFailure());
    Play(kYuyv480, "resume");
    // After resume, the count must rise above the value it settled at during the stall.
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.FramesCaptured() > before; }));
}

TEST_F(EmulatedFaults, BrokenFramesAreCountedAsDroppedNotStoredAsPictures) {
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
    // The camera is breaking frames before the recording begins, so the drops are counted by the
    // recording.
    Play(kHd1080, "broken-frames");
    ASSERT_FALSE(usb.BeginUsbRecording(NewPath()));
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesDropped >= 2; }));
    usb.EndUsbRecording();
    const RecordingStatus status = usb.UsbRecordingState();
    ASSERT_FALSE(status.failure) << status.failure->Message();
    ASSERT_EQ(status.files.size(), 1u);
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 0);
    // Each stored picture is one the camera delivered whole, or one it cut short without
    // saying so (kept as sent); none of those it flagged as damaged.
    const std::vector<uint64_t> delivered = Emulator::Get().Delivered(kNodeOf[kHd1080]);
    for (const auto& chunk : test::ReadAviVideoChunks(WideToAnsi(status.files[0]))) {
        // A chunk is whole when it ends in the JPEG end-of-image marker FF D9. Chunks cut short
        // are kept as sent and are not compared.
        const bool whole =
            chunk.size() >= 2 && chunk[chunk.size() - 2] == 0xFF && chunk[chunk.size() - 1] == 0xD9;
        if (whole) {
            EXPECT_NE(std::find(delivered.begin(), delivered.end(),
                                PictureDigest(chunk.data(), chunk.size())),
                      delivered.end());
        }
    }
}

}  // namespace
}  // namespace orvx
