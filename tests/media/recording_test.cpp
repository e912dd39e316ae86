// Recording: start, frames, stop, rollover at the size limit, frame sizes, measured rate, and
// frame writes racing stop.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "media/avi_repair.h"
#include "media/capture_names.h"
#include "media/recording.h"
#include "media_test_support.h"

namespace orvx {
namespace {

// "YYYY-MM-DD hh-mm_ss_mmm.avi", the shape RecordingPath gives a name, or "..._N.avi" when
// two parts began within one millisecond.
bool IsTimeName(std::string name) {
    // Each 'd' in the shape stands for one digit and every other character must match exactly, so
    // a plain time name is 27 characters long.
    const std::string shape = "dddd-dd-dd dd-dd_dd_ddd.avi";
    // The search starts at index 20, past the underscores at 16 and 19 that belong to the time
    // itself. In a numbered name such as "..._123_2.avi" the '_' at 23 is found, and cutting there
    // and adding ".avi" gives back a 27-character name.
    const size_t numbered = name.find('_', 20);
    if (numbered != std::string::npos && name.ends_with(".avi"))
        name = name.substr(0, numbered) + ".avi";
    // Checking the length first keeps the indexing below within the name.
    if (name.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool digit = name[i] >= '0' && name[i] <= '9';
        // Digit positions accept any of 0 to 9. Every other position must equal the shape's
        // character, so a letter in place of a digit or a '-' in place of '_' fails.
        if (shape[i] == 'd' ? !digit : name[i] != shape[i])
            return false;
    }
    return true;
}

// Only the folder's own entries ending in ".avi" are listed; subfolders are not searched.
std::vector<std::string> AviFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".avi")
            files.push_back(entry.path().string());
    }
    // directory_iterator gives no fixed order, so the list is sorted to make indexing stable. For
    // "x.avi" and "x_2.avi", '.' sorts before '_', so the unnumbered file comes first.
    std::sort(files.begin(), files.end());
    return files;
}

// A clock that moves on by a fixed step each time the recording reads it.
std::function<Recording::Clock::time_point()> SteppingClock(Recording::Clock::duration step) {
    // Held in a shared_ptr so every copy of the returned function advances one shared time point.
    // It starts at the clock's epoch, and the first reading is already one step past it.
    auto now = std::make_shared<Recording::Clock::time_point>();
    return [now, step] {
        *now += step;
        return *now;
    };
}

// ffprobe decodes every frame; a picture it cannot decode shows up on its standard error.
bool ffprobeErrorsAreEmpty(const test::Probe& probe) {
    return probe.error.empty();
}

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Frames 1/16 s apart, so a burst of writes still declares 16 frames per second.
        recording_.SetClockForTesting(SteppingClock(std::chrono::microseconds(62500)));
    }
    // Recording takes UTF-16 paths, so names in the test folder are converted here.
    std::u16string WidePath(const std::string& name) { return AnsiToWide(dir_.File(name)); }

    // Declared before recording_, so it is destroyed after it: the recording is closed before its
    // folder is removed.
    test::TempDir dir_;
    Recording recording_;
    const std::vector<uint8_t> jpeg_ = test::TestJpeg(160, 120, 1);
};

TEST_F(RecordingTest, RecordsFramesIntoAFinalisedFile) {
    // Start reports success as true, whereas Begin returns an outcome that is empty on success,
    // hence ASSERT_FALSE on Begin elsewhere.
    ASSERT_TRUE(recording_.Start(WidePath("a.avi"), 160, 120));
    EXPECT_TRUE(recording_.IsRecording());
    EXPECT_EQ(recording_.Path(), WidePath("a.avi"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    EXPECT_EQ(recording_.FramesWritten(), 4u);
    recording_.Stop();
    // After Stop the recording holds no path and refuses frames, but its status still describes
    // the finished file.
    EXPECT_FALSE(recording_.IsRecording());
    EXPECT_EQ(recording_.Path(), u"");
    EXPECT_FALSE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    const RecordingStatus status = recording_.Status();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.files, std::vector<std::u16string>{WidePath("a.avi")});
    EXPECT_EQ(status.framesWritten, 4u);
    EXPECT_EQ(status.framesDropped, 0u);
    EXPECT_FALSE(status.failure);

    const AviCheck check = CheckAvi(dir_.File("a.avi"));
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, 4u);
    // Compared exactly: with the fixture's clock every frame is 62500 µs apart, so the final
    // header declares exactly 16.
    EXPECT_EQ(check.fps, 16.0);
    EXPECT_EQ(check.codec, "MJPG");
    EXPECT_EQ(check.width, 160);
    recording_.Stop();  // a second stop does nothing
}

// taken.avi and taken_2.avi already exist, so the recording moves on to taken_3.avi and leaves
// both files byte for byte as they were.
TEST_F(RecordingTest, NeverReplacesAFileAndNumbersTheNewName) {
    test::WriteBytes(dir_.File("taken.avi"), {1, 2, 3});
    test::WriteBytes(dir_.File("taken_2.avi"), {4, 5});
    ASSERT_FALSE(recording_.Begin(WidePath("taken.avi"), 160, 120));
    EXPECT_EQ(recording_.Path(), WidePath("taken_3.avi"));
    ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    recording_.Stop();
    EXPECT_EQ(test::ReadBytes(dir_.File("taken.avi")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(test::ReadBytes(dir_.File("taken_2.avi")), (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(recording_.Status().files, std::vector<std::u16string>{WidePath("taken_3.avi")});
    EXPECT_TRUE(CheckAvi(dir_.File("taken_3.avi")).consistent);
}

// A second Start finalises the first file and resets the frame count to 0, and the status lists
// only the new file.
TEST_F(RecordingTest, StartingAgainFinalisesTheRunningFile) {
    ASSERT_TRUE(recording_.Start(WidePath("first.avi"), 160, 120));
    ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    ASSERT_TRUE(recording_.Start(WidePath("second.avi"), 160, 120));
    EXPECT_EQ(recording_.FramesWritten(), 0u);
    EXPECT_TRUE(CheckAvi(dir_.File("first.avi")).consistent);
    EXPECT_EQ(recording_.Status().files, std::vector<std::u16string>{WidePath("second.avi")})
        << "the status describes the recording begun last";
}

TEST_F(RecordingTest, FullFileRollsOverToANewFileNamedFromTheLocalTime) {
    // Room for exactly three frames per file (see AviWriter::HasRoomFor).
    const auto chunk = uint32_t(8 + jpeg_.size() + (jpeg_.size() & 1));
    // With three frames per file, ten frames fill parts of 3, 3, 3 and 1 frames, which is the four
    // files expected below.
    recording_.SetSizeLimitForTesting(2048 + 2 * chunk + uint32_t(jpeg_.size()) + 16 * 4);
    ASSERT_TRUE(recording_.Start(WidePath("start.avi"), 160, 120));
    std::vector<std::u16string> paths;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size())) << "frame " << i;
        // A path is recorded only when it differs from the last one, so each part appears once, in
        // the order it was written.
        if (paths.empty() || paths.back() != recording_.Path())
            paths.push_back(recording_.Path());
    }
    recording_.Stop();

    EXPECT_EQ(paths.size(), 4u);
    EXPECT_EQ(recording_.Status().files, paths) << "every part is listed, in order";
    EXPECT_EQ(recording_.Status().framesWritten, 10u);
    uint32_t total = 0;
    for (const std::string& file : AviFilesIn(dir_.path())) {
        SCOPED_TRACE(file);
        const std::string name = std::filesystem::path(file).filename().string();
        // The first part keeps the name given to Start; each part begun by a rollover takes a
        // time-based name.
        EXPECT_TRUE(name == "start.avi" || IsTimeName(name));
        const AviCheck check = CheckAvi(file);
        EXPECT_TRUE(check.consistent) << check.problem;
        total += check.frames;
        const test::Probe probe = test::FfprobeVideo(file);
        ASSERT_TRUE(probe.ran) << probe.error;
        EXPECT_EQ(probe.Field("nb_read_frames"), std::to_string(check.frames));
        EXPECT_EQ(probe.Field("r_frame_rate"), "16/1");
    }
    EXPECT_EQ(AviFilesIn(dir_.path()).size(), 4u);
    EXPECT_EQ(total, 10u) << "no frame is lost at a rollover";
}

TEST_F(RecordingTest, FrameTooLargeForAnyFileIsRefusedWithoutRollingOver) {
    // After the 2048-byte header area only 1000 bytes remain, so a 2000-byte frame fits no file at
    // all. It is dropped and counted without starting a new part or setting a failure.
    recording_.SetSizeLimitForTesting(2048 + 1000);
    ASSERT_TRUE(recording_.Start(WidePath("big.avi"), 160, 120));
    const auto big = test::PatternBytes(2000, 1);
    EXPECT_FALSE(recording_.WriteFrame(big.data(), big.size()));
    EXPECT_EQ(recording_.Path(), WidePath("big.avi"));
    // Only the first 500 bytes of the picture are given, which fits the 1000 bytes left.
    EXPECT_TRUE(recording_.WriteFrame(jpeg_.data(), 500)) << "a frame that fits still goes in";
    recording_.Stop();
    EXPECT_EQ(AviFilesIn(dir_.path()).size(), 1u);
    EXPECT_EQ(recording_.Status().framesDropped, 1u);
    EXPECT_FALSE(recording_.Status().failure);
}

// A folder path longer than 259 characters recorded into twice within one millisecond: two
// files, both with their extension, neither replacing the other.
TEST_F(RecordingTest, LongFolderRecordedIntoTwiceKeepsBothFiles) {
    std::filesystem::path folder = dir_.path();
    // 60-character folder names are added until the path reaches 300 characters, past the 259
    // named above.
    while (folder.string().size() < 300)
        folder /= std::string(60, 'd');
    std::filesystem::create_directories(folder);
    // Both recordings below use this same path, so the second has to number its name, becoming
    // "..._2.avi".
    const std::u16string path = RecordingPath(AnsiToWide(folder.string()), LocalTimeNow());
    ASSERT_GT(path.size(), 300u);
    for (int i = 0; i < 2; ++i) {
        Recording recording;
        ASSERT_FALSE(recording.Begin(path, 160, 120));
        ASSERT_TRUE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
        recording.Stop();
    }
    const std::vector<std::string> files = AviFilesIn(folder);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], WideToAnsi(path));
    // The last 4 characters, ".avi", are cut off before "_2.avi" is added.
    EXPECT_EQ(files[1], WideToAnsi(path).substr(0, WideToAnsi(path).size() - 4) + "_2.avi");
    for (const std::string& file : files)
        EXPECT_TRUE(CheckAvi(file).consistent) << file;
}

TEST_F(RecordingTest, HeaderDeclaresTheSizeOfThePicturesNotTheOneGivenAtBegin) {
    // Begin is told 1280x720, but every picture is a 160x120 JPEG, and the header must follow the
    // pictures.
    ASSERT_TRUE(recording_.Start(WidePath("told.avi"), 1280, 720));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    recording_.Stop();
    const test::Probe probe = test::FfprobeVideo(dir_.File("told.avi"));
    ASSERT_TRUE(probe.ran) << probe.error;
    EXPECT_EQ(probe.Field("width"), "160");
    EXPECT_EQ(probe.Field("height"), "120");
    EXPECT_EQ(probe.Field("nb_read_frames"), "3");
}

TEST_F(RecordingTest, UnknownSizeAtBeginIsTakenFromTheFirstPicture) {
    // A size of 0 by 0 means not known. The header declares width 0 until the first picture gives
    // it a real size.
    ASSERT_TRUE(recording_.Start(WidePath("unknown.avi"), 0, 0));
    EXPECT_EQ(CheckAvi(dir_.File("unknown.avi")).width, 0) << "nothing known yet";
    ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    const AviCheck provisional = CheckAvi(dir_.File("unknown.avi"));
    EXPECT_EQ(provisional.width, 160) << "the provisional header is rewritten at once";
    EXPECT_EQ(provisional.height, 120);
    recording_.Stop();
}

// One file holds one frame size: a change finishes the file and goes on in a new part.
TEST_F(RecordingTest, SizeChangeGoesOnInANewFileOfItsOwnSize) {
    const auto small = test::TestJpeg(160, 120, 2);
    const auto large = test::TestJpeg(320, 240, 3);
    ASSERT_TRUE(recording_.Start(WidePath("sizes.avi"), 160, 120));
    // Each change of picture size ends a part, so this order gives three parts of 2, 3 and 1
    // frames, matched by the expected rows below.
    for (const auto* picture : {&small, &small, &large, &large, &large, &small}) {
        ASSERT_TRUE(recording_.WriteFrame(picture->data(), picture->size()));
    }
    recording_.Stop();
    const RecordingStatus status = recording_.Status();
    ASSERT_EQ(status.files.size(), 3u);
    EXPECT_EQ(status.framesWritten, 6u);
    EXPECT_FALSE(status.failure);
    const struct {
        const char* width;
        const char* height;
        const char* frames;
    } expected[] = {{"160", "120", "2"}, {"320", "240", "3"}, {"160", "120", "1"}};
    for (size_t i = 0; i < 3; ++i) {
        const std::string file = WideToAnsi(status.files[i]);
        SCOPED_TRACE(file);
        EXPECT_TRUE(CheckAvi(file).consistent) << CheckAvi(file).problem;
        const test::Probe probe = test::FfprobeVideo(file);
        ASSERT_TRUE(probe.ran) << probe.error;
        EXPECT_EQ(probe.Field("width"), expected[i].width);
        EXPECT_EQ(probe.Field("height"), expected[i].height);
        EXPECT_EQ(probe.Field("nb_read_frames"), expected[i].frames);
        EXPECT_TRUE(ffprobeErrorsAreEmpty(probe)) << probe.error;
    }
}

TEST_F(RecordingTest, FinalHeaderDeclaresTheMeasuredRate) {
    struct Row {
        const char* name;
        std::chrono::microseconds interval;
        int frames;
        uint32_t microsPerFrame;  // avih
        double fps;               // strh rate over scale
    };
    const Row rows[] = {
        {"30 fps camera", std::chrono::microseconds(33333), 300, 33333, 30000300 / 1e6},
        {"12.5 fps camera", std::chrono::microseconds(80000), 50, 80000, 12.5},
        {"a single frame keeps 16", std::chrono::microseconds(33333), 1, 62500, 16.0},
        {"no frame keeps 16", std::chrono::microseconds(33333), 0, 62500, 16.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Recording recording;
        // Each row uses its own Recording with its own stepping clock; the fixture's recording_
        // and clock play no part in this test.
        recording.SetClockForTesting(SteppingClock(row.interval));
        const std::string file = dir_.File(std::string(row.name) + ".avi");
        ASSERT_TRUE(recording.Start(AnsiToWide(file), 160, 120));
        EXPECT_EQ(CheckAvi(file).fps, 16.0) << "the provisional header declares 16";
        for (int i = 0; i < row.frames; ++i)
            ASSERT_TRUE(recording.WriteFrame(jpeg_.data(), jpeg_.size()));
        recording.Stop();
        const std::vector<uint8_t> bytes = test::ReadBytes(file);
        // avih's microseconds per frame is read straight from the file at its fixed offset, apart
        // from CheckAvi, which gives the rate from strh.
        EXPECT_EQ(test::U32At(bytes, test::avi_at::kMicrosPerFrame), row.microsPerFrame);
        EXPECT_NEAR(CheckAvi(file).fps, row.fps, 1e-6);
    }
}

TEST_F(RecordingTest, DroppedFramesAreCountedOnlyWhileRecording) {
    // The drops before Start and after Stop are ignored; only the two counted while recording
    // appear in the status.
    recording_.CountDroppedFrame();
    ASSERT_TRUE(recording_.Start(WidePath("drops.avi"), 160, 120));
    recording_.CountDroppedFrame();
    recording_.CountDroppedFrame();
    ASSERT_TRUE(recording_.WriteFrame(jpeg_.data(), jpeg_.size()));
    recording_.Stop();
    recording_.CountDroppedFrame();
    EXPECT_EQ(recording_.Status().framesDropped, 2u);
    EXPECT_EQ(recording_.Status().framesWritten, 1u);
}

// The producer writes frames as fast as it can while the owner stops and restarts; every file
// must come out finalised (a frame never lands in a writer being closed).
TEST_F(RecordingTest, FrameWritesNeverOverlapStopOrRestart) {
    std::atomic<bool> done{false};
    std::atomic<int> written{0};
    // The producer counts only the writes that were accepted, so written is the number of frames
    // that must appear across all files.
    std::thread producer([&] {
        while (!done.load()) {
            if (recording_.WriteFrame(jpeg_.data(), jpeg_.size()))
                ++written;
        }
    });
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(recording_.Start(WidePath("race" + std::to_string(i) + ".avi"), 160, 120));
        // written keeps growing across parts, so each part waits for three more accepted frames
        // before it ends. On even rounds it ends with an explicit Stop; on odd rounds the next
        // Start finalises it while the producer is still writing.
        while (written.load() < (i + 1) * 3)
            std::this_thread::yield();
        if (i % 2 == 0)
            recording_.Stop();
    }
    recording_.Stop();
    // done is set only after the final Stop, so any writes the producer makes in between are
    // refused and not counted.
    done = true;
    producer.join();

    uint32_t total = 0;
    for (const std::string& file : AviFilesIn(dir_.path())) {
        const AviCheck check = CheckAvi(file);
        EXPECT_TRUE(check.consistent) << file << ": " << check.problem;
        total += check.frames;
    }
    // Every accepted frame must be found in exactly one finalised file, with none lost or added by
    // the races.
    EXPECT_EQ(total, uint32_t(written.load()));
}

}  // namespace
}  // namespace orvx
