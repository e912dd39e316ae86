// USB recordings from fake cameras, checked in the files: MJPEG pictures stored as the camera
// made them, raw frames encoded without loss of a frame, a file per frame size, cameras whose
// formats come as ranges and lists, and failures told with their cause.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "base/text.h"
#include "capture/usb/sample_grabber_callback.h"
#include "media/avi_repair.h"
#include "media/capture_names.h"
#include "media/jpeg_markers.h"
#include "tests/media/media_test_support.h"
#include "tests/usb/camera_folder_test.h"
#include "tests/usb/usb_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;
using Picture = std::vector<uint8_t>;

// The pictures of the "00db" chunks inside the file's "movi" list, in file order, read
// independently of the recorder.
std::vector<Picture> AviPictures(const std::string& path) {
    return test::AviVideoChunks(test::ReadBytes(path), "00db");
}

// True when a marker segment before the start of scan is a Huffman table (DHT).
bool HasHuffmanTables(const Picture& p) {
    for (size_t pos = 2; pos + 4 <= p.size() && p[pos] == 0xFF && p[pos + 1] != 0xDA;
         pos += 2 + ((size_t{p[pos + 2]} << 8) | p[pos + 3])) {
        if (p[pos + 1] == 0xC4)
            return true;
    }
    return false;
}

// "" when ffmpeg decodes every frame without a complaint and GStreamer plays the file through
// avidemux and jpegdec to its end; else what they said.
std::string DecodeProblems(const std::string& path) {
    const std::string ffmpeg =
        RunCommand("ffmpeg -v error -i '" + path + "' -f null - 2>&1 || echo ffmpeg failed");
    const std::string gst = RunCommand("gst-launch-1.0 -q filesrc location='" + path +
                                       "' ! avidemux ! jpegdec ! fakesink 2>&1 || echo gst failed");
    return ffmpeg + gst;
}

class UsbRecordingFiles : public CameraFolderTest {
protected:
    void SetUp() override {
        CameraFolderTest::SetUp();
        usb.SetEventTarget(log.Target());
    }
    void TearDown() override {
        usb.EndUsbRecording();
        usb.TearDownGraph();
        CameraFolderTest::TearDown();
    }

    // Announces the camera and starts it in the format of label.
    void StartCamera(const FakeCameraSpec& camera, const std::u16string& label) {
        ASSERT_TRUE(AddFakeCamera(camera));
        usb.EnumerateDevices();
        ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
        ASSERT_EQ(usb.StartWithFormat(0, label, 0, 0, 320, 240), kUsbOk);
        ASSERT_EQ(usb.RunningLabel(), label);
    }

    std::u16string NewPath() const {
        return RecordingPath(AnsiToWide(folder.path()), LocalTimeNow());
    }

    // Records until `frames` are written, then ends the recording; its final state.
    RecordingStatus Record(uint64_t frames) {
        const Outcome failed = usb.BeginUsbRecording(NewPath());
        EXPECT_FALSE(failed) << failed->Message();
        EXPECT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= frames; }))
            << "written: " << usb.UsbRecordingState().framesWritten;
        usb.EndUsbRecording();
        return usb.UsbRecordingState();
    }

    EventLog log;
    UsbCapture usb{TestUsbRecording().Target()};
};

FakeCameraSpec MjpegCamera(bool omitHuffmanTables, size_t paddingBytes) {
    FakeCameraSpec camera = StandardFakeCamera(1);
    camera.capabilities = {{"MJPG", 320, 240, {{30, 1}}}, {"MJPG", 640, 480, {{30, 1}}}};
    camera.pattern = "ball";  // every picture differs
    camera.omitHuffmanTables = omitHuffmanTables;
    camera.paddingBytes = paddingBytes;
    camera.logPictures = true;
    return camera;
}

struct MjpegCase {
    const char* name;
    bool omitHuffmanTables;
    size_t paddingBytes;
    // Every write counts as slow: the first picture goes down from the camera's buffer, the
    // rest are copied and written by the workers, which must take them without being called.
    bool slowDisk = false;
};

class UsbMjpegRecording : public UsbRecordingFiles,
                          public ::testing::WithParamInterface<MjpegCase> {};

TEST_P(UsbMjpegRecording, StoresTheCamerasPicturesByteForByteInCaptureOrder) {
    StartCamera(MjpegCamera(GetParam().omitHuffmanTables, GetParam().paddingBytes),
                u"MJPG-320*240-30FPS");
    if (GetParam().slowDisk)
        usb.TakeWritesAsSlowForTesting();
    const RecordingStatus status = Record(20);
    ASSERT_FALSE(status.failure) << status.failure->Message();
    ASSERT_EQ(status.files.size(), 1u);
    const std::string file = WideToAnsi(status.files[0]);

    const std::vector<Picture> pictures = AviPictures(file);
    ASSERT_GE(pictures.size(), 20u);
    EXPECT_EQ(pictures.size(), status.framesWritten);
    // Each stored picture is one the camera delivered (padding cut off), in the camera's order.
    const std::vector<uint64_t> delivered = FakeCameraPictures("/dev/orvx-fake-video1");
    size_t next = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const Picture& p = pictures[i];
        ASSERT_GE(p.size(), 4u);
        EXPECT_EQ(p[p.size() - 2], 0xFF);
        EXPECT_EQ(p[p.size() - 1], 0xD9);
        if (GetParam().omitHuffmanTables) {
            EXPECT_FALSE(HasHuffmanTables(p)) << "the camera's pictures carry Huffman tables";
        }
        const uint64_t digest = PictureDigest(p.data(), p.size());
        const auto at =
            std::find(delivered.begin() + static_cast<ptrdiff_t>(next), delivered.end(), digest);
        ASSERT_NE(at, delivered.end()) << "not a picture the camera delivered, or out of order";
        next = static_cast<size_t>(at - delivered.begin()) + 1;
    }
    const AviCheck check = CheckAvi(file);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_TRUE(check.finalised);
    EXPECT_EQ(check.width, 320);
    EXPECT_EQ(check.height, 240);
    const test::Probe probe = test::FfprobeVideo(file);
    EXPECT_EQ(probe.Field("codec_name"), "mjpeg");
    EXPECT_EQ(probe.Field("nb_read_frames"), std::to_string(pictures.size()));
    EXPECT_EQ(DecodeProblems(file), "");
}

INSTANTIATE_TEST_SUITE_P(Cameras, UsbMjpegRecording,
                         ::testing::Values(MjpegCase{"WithTablesPadded", false, 61},
                                           MjpegCase{"WithoutHuffmanTables", true, 0},
                                           MjpegCase{"WithoutHuffmanTablesPadded", true, 16},
                                           MjpegCase{"PaddedOnASlowDisk", false, 61, true}),
                         [](const ::testing::TestParamInfo<MjpegCase>& info) {
                             return info.param.name;
                         });

// Turning while recording: camera frames without Huffman tables and padded, turned on the
// workers; a quarter turn goes on in a file of the turned size, and no frame is lost on the
// way. In every file the header and each picture's frame header agree.
TEST_F(UsbRecordingFiles, ATurnWhileRecordingKeepsEveryFrameAndEveryHeaderTrue) {
    StartCamera(MjpegCamera(true, 16), u"MJPG-320*240-30FPS");
    const Outcome failed = usb.BeginUsbRecording(NewPath());
    ASSERT_FALSE(failed) << failed->Message();
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= 10; }));
    usb.SetOrientation({90, Mirror::None});
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= 25; }));
    usb.SetOrientation({270, Mirror::Horizontal});  // the same size: the same file
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= 40; }));
    usb.EndUsbRecording();
    usb.SetOrientation({});
    const RecordingStatus status = usb.UsbRecordingState();
    ASSERT_FALSE(status.failure) << status.failure->Message();
    EXPECT_EQ(status.framesDropped, 0u);
    ASSERT_EQ(status.files.size(), 2u);
    const JpegFrameSize sizes[] = {{320, 240}, {240, 320}};
    size_t pictures = 0;
    for (size_t f = 0; f < status.files.size(); ++f) {
        SCOPED_TRACE(WideToAnsi(status.files[f]));
        const std::string file = WideToAnsi(status.files[f]);
        const AviCheck check = CheckAvi(file);
        EXPECT_TRUE(check.consistent) << check.problem;
        EXPECT_EQ(check.width, sizes[f].width);
        EXPECT_EQ(check.height, sizes[f].height);
        for (const Picture& p : AviPictures(file)) {
            EXPECT_EQ(ReadJpegFrameSize(p.data(), p.size()), sizes[f]);
            ++pictures;
        }
        EXPECT_EQ(DecodeProblems(file), "");
    }
    EXPECT_EQ(pictures, status.framesWritten);
}

TEST_F(UsbRecordingFiles, RecordsEveryFrameOfARawCameraAt1080p) {
    FakeCameraSpec camera = StandardFakeCamera(1);
    // A low rate keeps the test free of timing luck on a loaded machine; the benchmark measures
    // 30 fps.
    camera.capabilities = {{"YUY2", 1920, 1080, {{5, 1}}}};
    StartCamera(camera, u"YUY2-1920*1080-5FPS");
    const RecordingStatus status = Record(8);
    ASSERT_FALSE(status.failure) << status.failure->Message();
    EXPECT_EQ(status.framesDropped, 0u);
    const std::string file = WideToAnsi(status.files.at(0));
    EXPECT_EQ(AviPictures(file).size(), status.framesWritten);
    const AviCheck check = CheckAvi(file);
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.width, 1920);
    EXPECT_EQ(check.height, 1080);
    EXPECT_EQ(test::FfprobeVideo(file).Field("nb_read_frames"),
              std::to_string(status.framesWritten));
    const std::vector<uint8_t> rgb = DecodeFirstFrame(file);
    ASSERT_EQ(rgb.size(), size_t{1920} * 1080 * 3);
    auto pixel = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)) * 3;
        return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    EXPECT_TRUE(LooksLikeUprightSmpte(pixel(20, 20), pixel(1899, 20), pixel(20, 1059)));
}

TEST_F(UsbRecordingFiles, KeepsTheTinyPicturesOfACoveredLens) {
    FakeCameraSpec camera = StandardFakeCamera(1);
    camera.capabilities = {{"YUY2", 320, 240, {{30, 1}}}};
    camera.pattern = "black";
    StartCamera(camera, u"YUY2-320*240-30FPS");
    const RecordingStatus status = Record(10);
    ASSERT_FALSE(status.failure) << status.failure->Message();
    const std::vector<Picture> pictures = AviPictures(WideToAnsi(status.files.at(0)));
    ASSERT_EQ(pictures.size(), status.framesWritten);
    ASSERT_GE(pictures.size(), 10u);
    for (const Picture& p : pictures)
        EXPECT_LT(p.size(), 4096u) << "the camera's picture is not a dark one";
}

TEST_F(UsbRecordingFiles, AFormatChangeWhileRecordingGoesOnInANewFileOfTheNewSize) {
    StartCamera(MjpegCamera(false, 0), u"MJPG-320*240-30FPS");
    ASSERT_FALSE(usb.BeginUsbRecording(NewPath()));
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= 5; }));
    ASSERT_EQ(usb.StartWithFormat(0, u"MJPG-640*480-30FPS", 0, 0, 320, 240), kUsbOk);
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.UsbRecordingState().files.size() == 2; }));
    const uint64_t before = usb.UsbRecordingState().framesWritten;
    ASSERT_TRUE(
        PumpUntil(usb, [&] { return usb.UsbRecordingState().framesWritten >= before + 5; }));
    usb.EndUsbRecording();

    const RecordingStatus status = usb.UsbRecordingState();
    ASSERT_FALSE(status.failure) << status.failure->Message();
    ASSERT_EQ(status.files.size(), 2u);
    const struct { int32_t width, height; } sizes[] = {{320, 240}, {640, 480}};
    size_t frames = 0;
    for (size_t i = 0; i < 2; ++i) {
        const std::string file = WideToAnsi(status.files[i]);
        SCOPED_TRACE(file);
        const AviCheck check = CheckAvi(file);
        EXPECT_TRUE(check.consistent) << check.problem;
        EXPECT_TRUE(check.finalised);
        EXPECT_EQ(check.width, sizes[i].width);
        EXPECT_EQ(check.height, sizes[i].height);
        const test::Probe probe = test::FfprobeVideo(file);
        EXPECT_EQ(probe.Field("width"), std::to_string(sizes[i].width));
        frames += AviPictures(file).size();
    }
    EXPECT_EQ(frames, status.framesWritten);
}

// Writes beyond a file-size limit fail with EFBIG, as a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(UsbRecordingFiles, AFailedFrameWriteStopsTheRecordingWithItsCause) {
    StartCamera(MjpegCamera(false, 0), u"MJPG-320*240-30FPS");
    RecordingStatus status;
    {
        const FileSizeLimit limit(200 * 1024);
        ASSERT_FALSE(usb.BeginUsbRecording(NewPath()));
        // The writer ends itself at the failed write; the worker that met it then stops the
        // target, a moment later.
        ASSERT_TRUE(PumpUntil(usb, [&] {
            return !usb.UsbRecordingState().running && !TestUsbRecording().recording.load();
        }));
        status = usb.UsbRecordingState();
    }
    ASSERT_TRUE(status.failure);
    EXPECT_EQ(status.failure->action, "write a frame to");
    EXPECT_EQ(status.failure->subject, WideToAnsi(status.files.at(0)));
    EXPECT_EQ(status.failure->cause, "File too large");
    EXPECT_GT(status.framesWritten, 0u);
    EXPECT_FALSE(TestUsbRecording().recording.load());
    EXPECT_FALSE(TestUsbRecording().writer.IsRecording());
    // Later frames are not handed to a stopped recording; ending it again changes nothing.
    usb.EndUsbRecording();
    EXPECT_EQ(usb.UsbRecordingState().framesWritten, status.framesWritten);
}

// The file declares the camera's rate from its first frame on, so that a recording cut short
// at once still plays at it.
TEST_F(UsbRecordingFiles, TheProvisionalHeaderDeclaresTheCamerasRate) {
    StartCamera(MjpegCamera(false, 0), u"MJPG-320*240-30FPS");
    ASSERT_FALSE(usb.BeginUsbRecording(NewPath()));
    ASSERT_TRUE(PumpUntil(usb, [&] { return TestUsbRecording().writer.FramesWritten() >= 2; }));
    const AviCheck check = CheckAvi(WideToAnsi(TestUsbRecording().writer.Path()));
    EXPECT_FALSE(check.finalised);
    EXPECT_NEAR(check.fps, 30.0, 1.5) << "not the 16 of a camera that tells no rate";
    usb.EndUsbRecording();
}

TEST_F(UsbRecordingFiles, ARecordingThatCannotStartSaysWhy) {
    ASSERT_TRUE(AddFakeCamera(MjpegCamera(false, 0)));
    usb.EnumerateDevices();
    Outcome failed = usb.BeginUsbRecording(AnsiToWide(folder.path() + "/early.avi"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Message(), "cannot start a recording in " + folder.path() +
                                     "/early.avi: the camera's frame size is not known yet");
    EXPECT_FALSE(TestUsbRecording().recording.load());

    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    const std::string notAFolder = folder.path() + "/file";
    std::ofstream(notAFolder) << "x";
    failed = usb.BeginUsbRecording(AnsiToWide(notAFolder + "/x.avi"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Message(), "cannot create " + notAFolder + "/x.avi: Not a directory");
    EXPECT_FALSE(TestUsbRecording().recording.load());
    const RecordingStatus status = usb.UsbRecordingState();
    EXPECT_FALSE(status.running);
    ASSERT_TRUE(status.failure);
    EXPECT_EQ(status.failure->Message(), failed->Message());
}

TEST_F(UsbRecordingFiles, ASnapshotThatCannotBeWrittenSaysWhy) {
    std::ofstream(folder.path() + "/file") << "x";
    StartCamera(MjpegCamera(false, 0), u"MJPG-320*240-30FPS");
    const uint64_t before = usb.LastSnapshot().sequence;
    SampleGrabberCallback::Instance().RequestSnapshot(AnsiToWide(folder.path() + "/file/pictures"));
    ASSERT_TRUE(PumpUntil(usb, [&] { return usb.LastSnapshot().sequence > before; }));
    const SnapshotResult result = usb.LastSnapshot();
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->cause, "Not a directory");
    EXPECT_EQ(result.failure->subject, WideToAnsi(result.path));
}

// Cameras whose sizes and rates come as ranges or lists list formats and record in them.
struct RangeCase {
    const char* name;
    const char* caps;
    std::vector<std::u16string> someLabels;
    const char16_t* recorded;
    int32_t width, height;
};

class UsbRangeCameras : public UsbRecordingFiles,
                        public ::testing::WithParamInterface<RangeCase> {};

TEST_P(UsbRangeCameras, ListFormatsAndRecordInThem) {
    FakeCameraSpec camera = StandardFakeCamera(1);
    camera.capabilities.clear();
    camera.caps = GetParam().caps;
    ASSERT_TRUE(AddFakeCamera(camera));
    usb.EnumerateDevices();
    ASSERT_EQ(usb.Start(0, 320, 240), kUsbOk);
    for (const std::u16string& label : GetParam().someLabels)
        EXPECT_EQ(usb.formats.count(label), 1u) << WideToAnsi(label);
    ASSERT_EQ(usb.StartWithFormat(0, GetParam().recorded, 0, 0, 320, 240), kUsbOk);
    EXPECT_EQ(usb.RunningLabel(), GetParam().recorded);
    const RecordingStatus status = Record(5);
    ASSERT_FALSE(status.failure) << status.failure->Message();
    const test::Probe probe = test::FfprobeVideo(WideToAnsi(status.files.at(0)));
    EXPECT_EQ(probe.Field("width"), std::to_string(GetParam().width));
    EXPECT_EQ(probe.Field("height"), std::to_string(GetParam().height));
    EXPECT_EQ(probe.Field("nb_read_frames"), std::to_string(status.framesWritten));
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, UsbRangeCameras,
    ::testing::Values(
        RangeCase{"SizeAndRateRanges",
                  "video/x-raw,format=YUY2,width=[ 160, 1280 ],height=[ 120, 720 ],"
                  "framerate=[ 5/1, 30/1 ]",
                  {u"YUY2-640*480-30FPS", u"YUY2-1280*720-30FPS", u"YUY2-160*120-5FPS"},
                  u"YUY2-320*240-15FPS",
                  320,
                  240},
        RangeCase{"SizeAndRateLists",
                  "image/jpeg,width={ 640, 320 },height={ 480, 240 },framerate={ 30/1, 15/1 }",
                  {u"MJPG-640*480-30FPS", u"MJPG-320*240-30FPS"},
                  u"MJPG-320*240-30FPS",
                  320,
                  240},
        RangeCase{"FormatListWithRanges",
                  "video/x-raw,format={ NV12, YUY2 },width=[ 16, 640 ],height=[ 16, 480 ],"
                  "framerate=30/1",
                  {u"YUY2-320*240-30FPS", u"UNKNOWN_0x3231564e-640*480-30FPS"},
                  u"UNKNOWN_0x3231564e-640*480-30FPS",
                  640,
                  480}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

TEST(UsbRecordCommand, PrintsTheFileAndTheFramesItHolds) {
    TempFolder folder;
    setenv("ORVX_FAKE_CAMERAS", "1", 1);
    const test::ProgramResult r = test::RunProgram(
        {std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli", "usb", "record", "0", "--seconds",
         "2", "--format", "MJPG-640*480-30FPS", "--out", folder.path()});
    unsetenv("ORVX_FAKE_CAMERAS");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = test::Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(r.err, match,
                                  std::regex("orvx-cli: recorded ([0-9]+) frames in [0-9.]+ s, "
                                             "dropped ([0-9]+)")))
        << r.err;
    EXPECT_EQ(test::FfprobeVideo(lines[0]).Field("nb_read_frames"), match[1].str());
    EXPECT_EQ(std::to_string(AviPictures(lines[0]).size()), match[1].str());
    // The recording's own summary line agrees.
    const size_t summary = r.err.find("recording " + lines[0] + " ended: ");
    ASSERT_NE(summary, std::string::npos) << r.err;
    const std::string line = r.err.substr(summary, r.err.find('\n', summary) - summary);
    EXPECT_NE(line.find(" frames received, " + match[1].str() + " written, " + match[2].str() +
                        " dropped"),
              std::string::npos)
        << line;
}

// "usb snapshot" when its name is taken (every name of the next seconds is planted): the
// bitmap goes to "<name>_2.bmp" and that is the path printed, not the planted file.
TEST(UsbRecordCommand, SnapshotPrintsThePathReallyWrittenWhenTheNameIsTaken) {
    TempFolder folder;
    const std::u16string pictures = AnsiToWide(folder.path());
    const auto now = std::chrono::system_clock::now();
    for (int ms = 0; ms < 10000; ++ms) {
        const std::string planted =
            WideToAnsi(BmpSnapshotPath(pictures, LocalTimeAt(now + std::chrono::milliseconds(ms))));
        std::ofstream(planted) << "someone else's file";
    }
    setenv("ORVX_FAKE_CAMERAS", "1", 1);
    const test::ProgramResult r =
        test::RunProgram({std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli", "usb", "snapshot",
                          "0", "--out", folder.path()});
    unsetenv("ORVX_FAKE_CAMERAS");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = test::Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    EXPECT_TRUE(lines[0].ends_with("_2.bmp")) << lines[0];
    const std::vector<uint8_t> bytes = test::ReadBytes(lines[0]);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), "BM") << lines[0];
    // Its notes name the camera, as the viewer's do; the planted files got none.
    const std::vector<uint8_t> notes = test::ReadBytes(lines[0] + ".orvx.json");
    const std::string text(notes.begin(), notes.end());
    EXPECT_NE(text.find("\"camera\" : \"ORVX Fake Camera\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"cameraResolution\" : \""), std::string::npos) << text;
}

// Ctrl+C, kill and a closed terminal during "usb record": the file is finished, told with its
// frames, and the command ends by the signal.
TEST(UsbRecordCommand, ATerminationSignalFinishesTheFileAndEndsByThatSignal) {
    setenv("ORVX_FAKE_CAMERAS", "1", 1);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // A shell's background job starts with SIGINT ignored, and the child would keep that.
        std::signal(signalNumber, SIG_DFL);
        TempFolder folder;
        // The file holds frames once it has grown past its header.
        const auto recording = [&] {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder.path(), ignored)) {
                if (entry.path().extension() == ".avi" &&
                    entry.file_size(ignored) > test::avi_at::kFirstChunk + 4096)
                    return true;
            }
            return false;
        };
        bool recorded = false;
        const test::ProgramResult r = test::RunProgram(
            {std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli", "usb", "record", "0",
             "--seconds", "60", "--format", "MJPG-640*480-30FPS", "--out", folder.path()},
            [&](pid_t child) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!(recorded = recording()) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                kill(child, signalNumber);
            });
        ASSERT_TRUE(recorded) << r.err;
        EXPECT_EQ(r.signal, signalNumber) << "exit code " << r.exitCode << ": " << r.err;
        const std::vector<std::string> lines = test::Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
        const std::vector<uint8_t> file = test::ReadBytes(lines[0]);
        ASSERT_GT(file.size(), test::avi_at::kFirstChunk);
        EXPECT_EQ(test::U32At(file, test::avi_at::kRiffSize), file.size() - 8) << "finalised";
        const size_t frames = AviPictures(lines[0]).size();
        EXPECT_GT(frames, 0u);
        EXPECT_EQ(test::U32At(file, test::avi_at::kTotalFrames), frames);
        EXPECT_NE(r.err.find("orvx-cli: recorded " + std::to_string(frames) + " frames in "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("orvx-cli: stopped by SIG"), std::string::npos) << r.err;
    }
    unsetenv("ORVX_FAKE_CAMERAS");
}

// A full disk ends `usb record` with the file finalised, index included, and the frame that
// met the full disk counted as dropped the same in the recording's summary and the command's.
TEST(UsbRecordCommand, AFullDiskEndsTheRecordingWithItsIndexAndOneCountOfDroppedFrames) {
    test::SmallFileSystem disk(1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    setenv("ORVX_FAKE_CAMERAS", "1", 1);
    const test::ProgramResult r = test::RunProgram(
        {std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli", "usb", "record", "0", "--seconds",
         "30", "--format", "MJPG-640*480-30FPS", "--out", disk.path().string()});
    unsetenv("ORVX_FAKE_CAMERAS");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    const std::vector<std::string> lines = test::Lines(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const AviCheck check = CheckAvi(lines[0]);
    EXPECT_TRUE(check.consistent) << check.problem;
    std::smatch command;
    ASSERT_TRUE(std::regex_search(
        r.err, command,
        std::regex("orvx-cli: recorded ([0-9]+) frames in [0-9.]+ s, dropped ([0-9]+)")))
        << r.err;
    EXPECT_EQ(std::to_string(check.frames), command[1].str());
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(
        r.err, summary,
        std::regex("ended: ([0-9]+) frames received, ([0-9]+) written, ([0-9]+) dropped")))
        << r.err;
    EXPECT_EQ(summary[2].str(), command[1].str());
    EXPECT_EQ(summary[3].str(), command[2].str());
    EXPECT_EQ(std::stoull(summary[1].str()),
              std::stoull(summary[2].str()) + std::stoull(summary[3].str()));
}

}  // namespace
}  // namespace orvx
