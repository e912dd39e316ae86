// WiFi recordings against the simulated camera: failures with their cause, the header's frame
// size from the pictures themselves, a size change mid-recording, the measured frame rate.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "exif_picture.h"
#include "media/avi_repair.h"
#include "media/jpeg_transform.h"
#include "simulated_camera.h"
#include "tests/media/media_test_support.h"
#include "wifi/http_mjpeg_data.h"

namespace orvx {
namespace {

using testing::SmallPictures;
using testing::SmallPicturesAt;
using testing::StartCamera;
using testing::WaitUntil;

// The parent folder "missing" is never made inside the temporary folder, so creating the file
// fails with ENOENT. An Outcome tests true only when it holds a failure, so the later
// ASSERT_FALSE(BeginRecording(...)) calls mean the recording started.
TEST(WifiRecording, FolderThatCannotTakeTheFileFailsAtOnceWithItsCause) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    test::TempDir dir;
    CHttpMjpegData client(camera->Url());
    const std::string path = dir.File("missing/x.avi");
    const Outcome failure = client.BeginRecording(AnsiToWide(path));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Message(), "cannot create " + path + ": No such file or directory");
    EXPECT_FALSE(client.IsRecording());
    // The older entry point reports the same refusal as -1 and leaves no recording running.
    EXPECT_EQ(client.StartRecording(AnsiToWide(path)), -1);
    const RecordingStatus status = client.RecordingState();
    EXPECT_FALSE(status.running);
    ASSERT_TRUE(status.failure);
    // The status keeps the errno value, so a caller can test the cause without parsing the
    // message.
    EXPECT_EQ(status.failure->code, ENOENT);
}

// The camera reports 1280x720 but sends 160x120: the header follows the pictures.
TEST(WifiRecording, HeaderDeclaresThePicturesSizeNotTheCamerasReply) {
    auto options = SmallPictures();
    options.frames = 12;
    // The canned getInfo reply claims 1280x720, while the simulator still serves the 160x120
    // pictures of SmallPictures.
    options.cannedReplies["getInfo"] =
        R"({"support_resolutions":["1280x720","160x120"],"resolution":"1280x720",)"
        R"("stream_type":"MJPEG","fps":30})";
    auto camera = StartCamera(options);
    ASSERT_TRUE(camera);
    test::TempDir dir;
    CHttpMjpegData client(camera->Url());
    ASSERT_TRUE(client.LoadCameraInfo());
    // The client believed the reply before recording, so a 160 width in the header can only come
    // from the pictures.
    ASSERT_EQ(client.m_width.load(), 1280);
    ASSERT_FALSE(client.BeginRecording(AnsiToWide(dir.File("told.avi"))));
    client.Restart();
    // With frames set to 12 the camera ends the stream itself; waiting for !IsStreaming makes sure
    // no thirteenth frame can arrive.
    ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() == 12 && !client.IsStreaming(); }));
    // StopRecording finalises the header before ffprobe reads it.
    client.StopRecording();
    const RecordingStatus status = client.RecordingState();
    EXPECT_EQ(status.framesWritten, 12u);
    ASSERT_EQ(status.files.size(), 1u);
    const test::Probe probe = test::FfprobeVideo(dir.File("told.avi"));
    ASSERT_TRUE(probe.ran) << probe.error;
    EXPECT_EQ(probe.Field("width"), "160");
    EXPECT_EQ(probe.Field("height"), "120");
    EXPECT_EQ(probe.Field("nb_read_frames"), "12");
    EXPECT_EQ(probe.error, "") << "every frame decodes";
}

// Until a rate is measured, the file declares the one the camera reports (a recording cut
// short at once plays at it), not 16.
TEST(WifiRecording, TheFileDeclaresTheCamerasRateFromTheStart) {
    auto options = SmallPictures();
    // The reply declares 25 fps, which differs from the 200 fps the simulator serves, so the
    // header's rate can only come from this reply.
    options.cannedReplies["getInfo"] =
        R"({"support_resolutions":["160x120"],"resolution":"160x120",)"
        R"("stream_type":"MJPEG","fps":25})";
    auto camera = StartCamera(options);
    ASSERT_TRUE(camera);
    test::TempDir dir;
    CHttpMjpegData client(camera->Url());
    ASSERT_TRUE(client.LoadCameraInfo());
    // No Restart is ever called, so no frame arrives; the header checked next is the one written
    // when the file opens.
    ASSERT_FALSE(client.BeginRecording(AnsiToWide(dir.File("rate.avi"))));
    EXPECT_EQ(CheckAvi(dir.File("rate.avi")).fps, 25.0);
    client.StopRecording();
    // With zero frames there is no rate to measure, so finalising must keep the reported 25.
    EXPECT_EQ(CheckAvi(dir.File("rate.avi")).fps, 25.0) << "no frame: no rate measured";
}

// A resolution change while recording finishes the file and goes on in a new one.
TEST(WifiRecording, SizeChangeGoesOnInANewFile) {
    // At 100 pictures a second, the five frames waited for below arrive quickly.
    auto camera = StartCamera(SmallPicturesAt(100));
    ASSERT_TRUE(camera);
    test::TempDir dir;
    CHttpMjpegData client(camera->Url());
    ASSERT_TRUE(client.LoadCameraInfo());
    ASSERT_FALSE(client.BeginRecording(AnsiToWide(dir.File("change.avi"))));
    client.Restart();
    // Five written frames make sure the first file holds 160x120 pictures before the size changes.
    ASSERT_TRUE(WaitUntil([&] { return client.RecordingState().framesWritten >= 5; }));
    ASSERT_EQ(client.SetResolution(320, 240), 0);
    // A second file appears once a picture of the new size reaches the recorder.
    ASSERT_TRUE(WaitUntil([&] { return client.RecordingState().files.size() == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() >= 20; }));
    // Stop comes before StopRecording, so no frame lands between the final counts and the
    // finalised files.
    client.Stop();
    client.StopRecording();
    const RecordingStatus status = client.RecordingState();
    ASSERT_EQ(status.files.size(), 2u);
    EXPECT_FALSE(status.failure);
    const char* widths[] = {"160", "320"};
    uint64_t frames = 0;
    for (size_t i = 0; i < 2; ++i) {
        const std::string file = WideToAnsi(status.files[i]);
        SCOPED_TRACE(file);
        const test::Probe probe = test::FfprobeVideo(file);
        ASSERT_TRUE(probe.ran) << probe.error;
        EXPECT_EQ(probe.Field("width"), widths[i]);
        EXPECT_EQ(probe.error, "") << "no picture of the other size inside";
        frames += std::stoull(probe.Field("nb_read_frames"));
    }
    // The frame counts of both files add up to framesWritten, so no frame is lost or written twice
    // across the switch.
    EXPECT_EQ(frames, status.framesWritten);
}

// Pictures carrying an EXIF thumbnail (whose end marker comes first) are recorded and
// snapshotted whole, and the header declares the picture's size, not the thumbnail's.
TEST(WifiRecording, PicturesWithAnExifThumbnailAreKeptWhole) {
    std::vector<std::string> pictures;
    std::string body;
    for (uint8_t i = 0; i < 6; ++i) {
        // Each picture is 96x64 and carries an EXIF thumbnail whose end marker comes before the
        // picture's own. A reader stopping at the first end marker would cut the picture short; i
        // makes each picture's bytes differ.
        pictures.push_back(testing::PictureWithExifThumbnail(96, 64, i));
        body += "--frame\r\nContent-Type: image/jpeg\r\n\r\n" + pictures.back() + "\r\n";
    }
    auto options = SmallPictures();
    // The hand-built multipart body replaces the served stream, so exactly these six parts are
    // sent and then the stream ends.
    options.cannedReplies["stream"] = body;
    auto camera = StartCamera(options);
    ASSERT_TRUE(camera);
    test::TempDir dir;
    CHttpMjpegData client(camera->Url());
    ASSERT_FALSE(client.BeginRecording(AnsiToWide(dir.File("exif.avi"))));
    // The snapshot is requested before Restart, so it takes the first picture, checked against
    // pictures[0] below.
    client.RequestSnapshot(AnsiToWide(dir.File("exif.jpg")));
    client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() == 6 && !client.IsStreaming(); }));
    client.StopRecording();
    const auto chunks = test::ReadAviVideoChunks(dir.File("exif.avi"));
    ASSERT_EQ(chunks.size(), pictures.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(std::string(chunks[i].begin(), chunks[i].end()), pictures[i]) << "picture " << i;
    }
    const auto snapshot = test::ReadBytes(dir.File("exif.jpg"));
    EXPECT_EQ(std::string(snapshot.begin(), snapshot.end()), pictures[0]);
    const test::Probe probe = test::FfprobeVideo(dir.File("exif.avi"));
    ASSERT_TRUE(probe.ran) << probe.error;
    // 96x64 is the main picture's size, not the thumbnail's.
    EXPECT_EQ(probe.Field("width"), "96");
    EXPECT_EQ(probe.Field("height"), "64");
    EXPECT_EQ(probe.Field("nb_read_frames"), "6");
    EXPECT_EQ(probe.error, "");
}

// A turned recording never loses a picture for the turn: one that cannot be turned (here no
// frame header at all) goes in as the camera sent it, and the file's header still agrees with
// every picture that has a size.
TEST(WifiRecording, APictureThatCannotBeTurnedIsKeptAsItCame) {
    // The length 8 is needed because the literal holds a zero byte, which would otherwise end the
    // string early. The result has start and end markers but, as the comment above says, no frame
    // header, so it has no size to turn.
    const std::string unturnable = std::string("\xFF\xD8\xFF\xFE\x00\x04hi", 8) +
                                   std::string(64, '\x42') + "\xFF\xD9";
    std::vector<std::string> pictures;
    std::string body;
    for (uint8_t i = 0; i < 4; ++i) {
        pictures.push_back(i == 1 ? unturnable : testing::PictureWithExifThumbnail(96, 64, i));
        body += "--frame\r\nContent-Type: image/jpeg\r\n\r\n" + pictures.back() + "\r\n";
    }
    auto options = SmallPictures();
    options.cannedReplies["stream"] = body;
    auto camera = StartCamera(options);
    ASSERT_TRUE(camera);
    test::TempDir dir;
    CHttpMjpegData client(camera->Url());
    // A 90-degree turn with no mirror applies to every recorded picture.
    client.SetOrientation({90, Mirror::None});
    ASSERT_FALSE(client.BeginRecording(AnsiToWide(dir.File("turned.avi"))));
    client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() == 4 && !client.IsStreaming(); }));
    client.StopRecording();
    const RecordingStatus status = client.RecordingState();
    EXPECT_EQ(status.framesWritten, 4u);
    // No drop: the picture that cannot be turned is still written, untouched.
    EXPECT_EQ(status.framesDropped, 0u);
    ASSERT_EQ(status.files.size(), 1u);
    const auto chunks = test::ReadAviVideoChunks(dir.File("turned.avi"));
    ASSERT_EQ(chunks.size(), 4u);
    for (size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        const auto& sent = pictures[i];
        const auto* bytes = reinterpret_cast<const uint8_t*>(sent.data());
        // The recorder's turn must match TurnJpeg byte for byte; only picture 1 is expected
        // exactly as sent.
        const std::vector<uint8_t> expected =
            i == 1 ? std::vector<uint8_t>(sent.begin(), sent.end())
                   : TurnJpeg(bytes, sent.size(), PictureTurn::Rotate90).bytes;
        EXPECT_EQ(chunks[i], expected);
    }
    const AviCheck check = CheckAvi(dir.File("turned.avi"));
    EXPECT_TRUE(check.consistent) << check.problem;
    // Turning a 96x64 picture by 90 degrees gives 64 wide and 96 high. The header agrees with the
    // turned pictures even though picture 1 has no size.
    EXPECT_EQ(check.width, 64);
    EXPECT_EQ(check.height, 96);
}

TEST(WifiRecording, FailedFrameWriteEndsTheRecordingButNotTheStream) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    // A 128 KiB file system fills up after a few frames. Where it cannot be mounted, a 64 KiB file
    // size limit in the temporary folder gives the write failure instead.
    test::SmallFileSystem disk(128 * 1024);
    test::TempDir fallback;
    const std::string path = disk.mounted() ? disk.File("full.avi") : fallback.File("full.avi");
    CHttpMjpegData client(camera->Url());
    ASSERT_FALSE(client.BeginRecording(AnsiToWide(path)));
    {
        // The limit lives only in this block while the recording runs out of room; it ends before
        // the stream is checked for going on.
        std::unique_ptr<test::FileSizeLimit> limit;
        if (!disk.mounted())
            limit = std::make_unique<test::FileSizeLimit>(64 * 1024);
        client.Restart();
        ASSERT_TRUE(WaitUntil([&] { return !client.IsRecording(); }));
    }
    const uint64_t handedOffAtEnd = client.FramesHandedOff();
    // More than five frames after the recording ended show that the write failure stopped only the
    // recording.
    ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() > handedOffAtEnd + 5; }))
        << "the stream goes on";
    client.Stop();
    const RecordingStatus status = client.RecordingState();
    ASSERT_TRUE(status.failure);
    // A full disk gives ENOSPC; the size limit gives EFBIG.
    EXPECT_EQ(status.failure->code, disk.mounted() ? ENOSPC : EFBIG);
    EXPECT_EQ(status.failure->Message(),
              "cannot write a frame to " + path + ": " + std::strerror(status.failure->code));
    ASSERT_GT(status.framesWritten, 0u);
    const test::Probe probe = test::FfprobeVideo(path);
    ASSERT_TRUE(probe.ran) << probe.error;
    // The file stays finalised and readable, and its frame count equals framesWritten, so the
    // failed frame is not counted.
    EXPECT_EQ(probe.Field("nb_read_frames"), std::to_string(status.framesWritten));
    EXPECT_EQ(test::ReadAviVideoChunks(path).size(), status.framesWritten);
}

// Frames that arrive at 25 per second are declared at the rate they came: the file plays as
// long as the recording took, not as if they had come at 16 per second.
TEST(WifiRecording, FinalHeaderDeclaresTheRateThePicturesCameAt) {
    auto camera = StartCamera(SmallPicturesAt(25));
    ASSERT_TRUE(camera);
    test::TempDir dir;
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    CHttpMjpegData client(camera->Url());
    // The sink runs on the stream's worker thread, so arrivals is guarded by the mutex the test
    // also takes when it copies them.
    client.SetFrameSink([&](const uint8_t*, size_t) {
        std::lock_guard lock(mutex);
        // Only frames arriving while recording are timed, so frames after StopRecording add no
        // times.
        if (client.IsRecording())
            arrivals.push_back(std::chrono::steady_clock::now());
    });
    ASSERT_FALSE(client.BeginRecording(AnsiToWide(dir.File("paced.avi"))));
    client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return client.RecordingState().framesWritten >= 50; }));
    client.StopRecording();
    client.Stop();
    const RecordingStatus status = client.RecordingState();
    std::vector<std::chrono::steady_clock::time_point> times;
    {
        std::lock_guard lock(mutex);
        times = arrivals;
    }
    // There is at least one arrival per written frame. Trimming to framesWritten makes took span
    // the written frames; for example, 50 frames at 25 fps span 49 gaps, which is 1.96 s.
    ASSERT_GE(times.size(), status.framesWritten);
    times.resize(status.framesWritten);
    const double took = std::chrono::duration<double>(times.back() - times.front()).count();
    const AviCheck check = CheckAvi(dir.File("paced.avi"));
    ASSERT_TRUE(check.consistent) << check.problem;
    // Repeats stand for a pause of the stream (a loaded machine); they play too.
    const double plays = double(check.frames + check.repeats - 1) / check.fps;
    EXPECT_NEAR(plays, took, took * 0.03) << "declared " << check.fps << " fps";
    // A 25% band (18.75 to 31.25) still leaves out 16.
    EXPECT_NEAR(check.fps, 25.0, 25.0 * 0.25) << "the camera's pace, not 16";
}

}  // namespace
}  // namespace orvx
