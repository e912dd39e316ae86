// The USB engine on GStreamer's v4l2src and the emulated cameras: preview in every model's
// formats, MJPEG recorded byte for byte as the camera delivered it, raw frames encoded, the
// format and size changed while running, and the formats offered for a stepwise camera.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "base/text.h"
#include "capture/usb/video_surface.h"
#include "media/capture_names.h"
#include "tests/media/media_test_support.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

// Counts the preview pictures and keeps the size of the last one.
class CountingSurface : public VideoSurface {
public:
    void PresentFrame(BgrxFrame frame) override {
        width.store(frame.width);
        height.store(frame.height);
        frames.fetch_add(1);
    }
    void SetRectangle(int32_t, int32_t, int32_t, int32_t) override {}
    void SetVisible(bool) override {}

    std::atomic<int> frames{0};
    std::atomic<int32_t> width{0}, height{0};
};

// NV12 is outside the format name table: the picker shows its fourcc.
constexpr const char16_t* kNv12At640 = u"UNKNOWN_0x3231564e-640*480-30FPS";

struct PreviewCase {
    const char* name;
    int32_t camera;
    const char16_t* label;
    int32_t width, height;
};

class EmulatedPreview : public EmulatedCameraTest,
                        public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(EmulatedPreview, ShowsTheCamerasPicturesInTheChosenFormat) {
    auto surface = std::make_shared<CountingSurface>();
    usb.SetVideoSurface(surface);
    StartCamera(GetParam().camera, GetParam().label);
    ASSERT_TRUE(PumpUntil(usb, [&] { return surface->frames.load() >= 2; }))
        << "preview pictures: " << surface->frames.load();
    EXPECT_EQ(surface->width.load(), GetParam().width);
    EXPECT_EQ(surface->height.load(), GetParam().height);
    EXPECT_EQ(log.Count(UsbEvent::DeviceLost), 0);
    EXPECT_FALSE(usb.CameraFailure());
}

INSTANTIATE_TEST_SUITE_P(
    EveryModelAndFormat, EmulatedPreview,
    ::testing::Values(PreviewCase{"Hd1080Mjpeg1080p", kHd1080, u"MJPG-1920*1080-30FPS", 1920, 1080},
                      PreviewCase{"Hd1080Mjpeg720p", kHd1080, u"MJPG-1280*720-30FPS", 1280, 720},
                      PreviewCase{"Hd1080Yuyv1080p", kHd1080, u"YUY2-1920*1080-5FPS", 1920, 1080},
                      PreviewCase{"Hd1080Yuyv480p", kHd1080, u"YUY2-640*480-30FPS", 640, 480},
                      PreviewCase{"Yuyv480Large", kYuyv480, u"YUY2-640*480-30FPS", 640, 480},
                      PreviewCase{"Yuyv480Small", kYuyv480, u"YUY2-176*144-30FPS", 176, 144},
                      PreviewCase{"StepwiseMjpeg", kStepwise, u"MJPG-1280*720-30FPS", 1280, 720},
                      PreviewCase{"StepwiseYuyv", kStepwise, u"YUY2-320*240-30FPS", 320, 240},
                      PreviewCase{"StepwiseNv12", kStepwise, kNv12At640, 640, 480}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes an MJPEG camera's pictures undecoded, as the viewer's surface does.
class JpegTakingSurface : public CountingSurface {
public:
    void PresentJpeg(JpegFrame frame) override {
        const bool jpeg = frame.length > 2 && frame.bytes[0] == 0xFF && frame.bytes[1] == 0xD8;
        allJpeg.store(allJpeg.load() && jpeg);
        jpegs.fetch_add(1);
    }
    std::atomic<int> jpegs{0};
    std::atomic<bool> allJpeg{true};
};

using EmulatedMjpegPreview = EmulatedCameraTest;

// The surface decodes an MJPEG camera's pictures itself, at the size it draws: the graph's own
// decoder and converter stay idle while no snapshot is pending.
TEST_F(EmulatedMjpegPreview, HandsThePicturesOverUndecodedAndLeavesTheDecoderIdle) {
    auto surface = std::make_shared<JpegTakingSurface>();
    usb.SetVideoSurface(surface);
    StartCamera(kHd1080, u"MJPG-1280*720-30FPS");
    ASSERT_TRUE(PumpUntil(usb, [&] { return surface->jpegs.load() >= 5; }))
        << "preview pictures: " << surface->jpegs.load();
    EXPECT_TRUE(surface->allJpeg.load());
    EXPECT_EQ(surface->frames.load(), 0) << "no decoded frame reaches the preview";
    EXPECT_EQ(usb.FramesGrabbed(), 0u) << "the graph decoded pictures nobody asked for";
    EXPECT_FALSE(usb.CameraFailure());
}

class EmulatedRecording : public EmulatedCameraTest {
protected:
    std::u16string NewPath() const {
        return RecordingPath(AnsiToWide(folder.path()), LocalTimeNow());
    }
    // Records until `frames` are written, then ends the recording; its final state.
    RecordingStatus Record(uint64_t frames) {
        const Outcome failed = usb.BeginUsbRecording(NewPath());
        EXPECT_FALSE(failed) << failed->Message();
        EXPECT_TRUE(
            PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= frames; }));
        usb.EndUsbRecording();
        return usb.UsbRecordingState();
    }
    TempFolder folder;
};

std::vector<uint64_t> ChunkDigests(const std::string& file) {
    std::vector<uint64_t> digests;
    for (const auto& chunk : test::ReadAviVideoChunks(file))
        digests.push_back(PictureDigest(chunk.data(), chunk.size()));
    return digests;
}

// True when `part` appears in `whole` as one unbroken run.
bool ContainsRun(const std::vector<uint64_t>& whole, const std::vector<uint64_t>& part) {
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

TEST_F(EmulatedRecording, StoresMjpegPicturesAsDeliveredUpToTheirEndMarker) {
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
    const RecordingStatus status = Record(20);
    ASSERT_FALSE(status.failure) << status.failure->Message();
    ASSERT_EQ(status.files.size(), 1u);
    EXPECT_EQ(status.framesDropped, 0u);
    // The camera pads its buffers and leaves the Huffman tables out of every other picture:
    // the file holds each delivered picture, in order, without the padding.
    const std::vector<uint64_t> stored = ChunkDigests(WideToAnsi(status.files[0]));
    ASSERT_GE(stored.size(), 20u);
    EXPECT_TRUE(ContainsRun(Emulator::Get().Delivered(kNodeOf[kHd1080]), stored));
    EXPECT_EQ(test::PlaybackProblems(WideToAnsi(status.files[0]),
                                     {"mjpeg", 640, 480, "", int64_t(stored.size())}),
              "");
}

struct RawCase {
    const char* name;
    int32_t camera;
    const char16_t* label;
    int32_t width, height;
};

class EmulatedRawRecording : public EmulatedRecording,
                             public ::testing::WithParamInterface<RawCase> {};

TEST_P(EmulatedRawRecording, EncodesEveryRawFrame) {
    StartCamera(GetParam().camera, GetParam().label);
    const RecordingStatus status = Record(10);
    ASSERT_FALSE(status.failure) << status.failure->Message();
    ASSERT_EQ(status.files.size(), 1u);
    EXPECT_EQ(status.framesDropped, 0u);
    EXPECT_EQ(test::PlaybackProblems(WideToAnsi(status.files[0]),
                                     {"mjpeg", GetParam().width, GetParam().height, "",
                                      int64_t(status.framesWritten)}),
              "");
}

INSTANTIATE_TEST_SUITE_P(YuyvAndNv12, EmulatedRawRecording,
                         ::testing::Values(RawCase{"Yuyv", kYuyv480, u"YUY2-320*240-30FPS", 320,
                                                   240},
                                           RawCase{"Nv12", kStepwise, kNv12At640, 640, 480}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EmulatedRecording, FormatAndSizeChangeWhileRunningStartsANewFile) {
    StartCamera(kHd1080, u"MJPG-1280*720-30FPS");
    ASSERT_FALSE(usb.BeginUsbRecording(NewPath()));
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= 5; }));
    // The picker's change: the graph is built again in the new format on the same camera.
    StartCamera(kHd1080, u"YUY2-640*480-30FPS");
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().files.size() >= 2; }));
    usb.EndUsbRecording();
    const RecordingStatus status = usb.UsbRecordingState();
    ASSERT_FALSE(status.failure) << status.failure->Message();
    ASSERT_EQ(status.files.size(), 2u);
    EXPECT_EQ(test::PlaybackProblems(WideToAnsi(status.files[0]), {"mjpeg", 1280, 720, "", -1}),
              "");
    EXPECT_EQ(test::PlaybackProblems(WideToAnsi(status.files[1]), {"mjpeg", 640, 480, "", -1}), "");
}

TEST_F(EmulatedCameraTest, StepwiseSizesAreOfferedAsTheCommonSizesInsideThem) {
    ListFormats(kStepwise);
    for (const char16_t* label : {u"MJPG-1920*1080-30FPS", u"MJPG-1280*720-30FPS",
                                  u"YUY2-640*480-30FPS", u"UNKNOWN_0x3231564e-1280*720-30FPS"}) {
        SCOPED_TRACE(WideToAnsi(label));
        EXPECT_EQ(usb.formats.count(label), 1u);
    }
    // Sizes beyond a format's range are not offered.
    EXPECT_EQ(usb.formats.count(u"YUY2-1920*1080-30FPS"), 0u);
}

// Started without a format, a camera streams in the one it holds: for a 1080p camera just
// plugged in its default MJPG at full size (GStreamer lists YUYV at 5 fps first), later the
// last one set, also by another program. The settings page marks that one current.
TEST_F(EmulatedCameraTest, StartsInTheFormatTheCameraHolds) {
    const auto startWithoutFormat = [] {
        UsbCapture fresh{TestUsbRecording().Target()};  // nothing remembered from earlier starts
        EXPECT_EQ(fresh.EnumerateDevices(), kUsbNothingMore);
        EXPECT_EQ(fresh.Start(kHd1080, 320, 240), kUsbOk);
        std::u16string current;
        for (const auto& [label, format] : fresh.formats) {
            if (format.isCurrent)
                current = label;
        }
        EXPECT_EQ(current, fresh.RunningLabel());
        const std::u16string running = fresh.RunningLabel();
        fresh.TearDownGraph();
        return running;
    };
    StartCamera(kHd1080, u"MJPG-1920*1080-30FPS");
    usb.TearDownGraph();
    usb.NewGraph();
    EXPECT_EQ(WideToAnsi(startWithoutFormat()), "MJPG-1920*1080-30FPS");
    StartCamera(kHd1080, u"MJPG-640*480-30FPS");
    usb.TearDownGraph();
    usb.NewGraph();
    EXPECT_EQ(WideToAnsi(startWithoutFormat()), "MJPG-640*480-30FPS");
}

}  // namespace
}  // namespace orvx
