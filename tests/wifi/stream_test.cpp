// The picture stream against the simulated camera over loopback: pictures, recording,
// snapshot, faults, and Stop in every state.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "simulated_camera.h"
#include "tests/media/media_test_support.h"
#include "wifi/http_mjpeg_data.h"

namespace orvx {
namespace {

using test::ReadAviVideoChunks;
using testing::SmallPictures;
using testing::StartCamera;
using testing::WaitUntil;
using Picture = std::vector<uint8_t>;

// Collects what the sink receives; thread-safe.
class FrameLog {
public:
    CHttpMjpegData::FrameSink Sink() {
        return [this](const uint8_t* data, size_t length) {
            std::lock_guard lock(mutex_);
            frames_.emplace_back(data, data + length);
        };
    }
    std::vector<Picture> Frames() const {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    size_t Count() const {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Picture> frames_;
};

// The simulated camera started with options and a client streaming from it into a FrameLog.
// A camera that cannot start leaves camera empty (a test failure) and nothing streaming.
struct LoggedStream {
    explicit LoggedStream(const camsim::SimulatorOptions& options)
        : camera(StartCamera(options)), client(camera ? camera->Url() : std::string()) {
        client.SetFrameSink(log.Sink());
        if (camera)
            client.Restart();
    }

    std::unique_ptr<camsim::CameraSimulator> camera;
    FrameLog log;
    CHttpMjpegData client;
};

// The simulated camera started with options and a client for it. Ready() when the camera runs
// and the client has read its settings.
struct CameraClient {
    explicit CameraClient(const camsim::SimulatorOptions& options)
        : camera(StartCamera(options)), client(camera ? camera->Url() : std::string()) {}
    bool Ready() { return camera && client.LoadCameraInfo(); }

    std::unique_ptr<camsim::CameraSimulator> camera;
    CHttpMjpegData client;
};

// A fresh folder per test run: recordings and snapshots never replace a file, so names left by
// an earlier run would send this run's files elsewhere.
std::string TempPath(const std::string& name) {
    static const std::string folder = [] {
        std::string pattern = ::testing::TempDir() + "orvx_wifi_stream_test_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return ::testing::TempDir();
        return pattern + "/";
    }();
    return folder + name;
}

TEST(MjpegStream, HandsOffEveryServedPictureUnchangedAndInOrder) {
    struct Row {
        const char* name;
        size_t chunkBytes;
        bool junk;
        int frames;
    };
    const Row rows[] = {
        {"whole parts", 0, false, 30},
        {"single bytes", 1, false, 8},
        {"odd pieces with junk between pictures", 7, true, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto options = SmallPictures();
        options.chunkBytes = row.chunkBytes;
        options.junk = row.junk;
        options.frames = row.frames;
        LoggedStream stream(options);
        ASSERT_TRUE(stream.camera);
        ASSERT_TRUE(
            WaitUntil([&] { return stream.log.Count() == static_cast<size_t>(row.frames); }));
        ASSERT_TRUE(
            WaitUntil([&] { return !stream.client.IsStreaming(); }));  // the camera ended it
        EXPECT_EQ(stream.log.Frames(), stream.camera->ServedPictures(0));
        EXPECT_EQ(stream.client.FramesHandedOff(), static_cast<uint64_t>(row.frames));
    }
}

TEST(MjpegStream, RecordsThePicturesByteForByte) {
    auto options = SmallPictures();
    options.frames = 25;
    CameraClient connected(options);
    ASSERT_TRUE(connected.Ready());
    const std::string path = TempPath("recording.avi");
    connected.client.StartRecording(AnsiToWide(path));
    ASSERT_TRUE(connected.client.IsRecording());
    connected.client.Restart();
    ASSERT_TRUE(WaitUntil([&] {
        return connected.client.FramesHandedOff() == 25 && !connected.client.IsStreaming();
    }));
    connected.client.StopRecording();
    EXPECT_FALSE(connected.client.IsRecording());
    EXPECT_EQ(ReadAviVideoChunks(path), connected.camera->ServedPictures(0));
}

TEST(MjpegStream, StartingARecordingWhileOneRunsClosesTheFirstFile) {
    CameraClient connected(testing::SmallPicturesAt(100));
    ASSERT_TRUE(connected.Ready());
    const std::string first = TempPath("first.avi");
    const std::string second = TempPath("second.avi");
    connected.client.StartRecording(AnsiToWide(first));
    connected.client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return connected.client.FramesHandedOff() >= 5; }));
    connected.client.StartRecording(AnsiToWide(second));
    const uint64_t switchedAt = connected.client.FramesHandedOff();
    ASSERT_TRUE(WaitUntil([&] { return connected.client.FramesHandedOff() >= switchedAt + 5; }));
    connected.client.Stop();
    connected.client.StopRecording();
    const auto firstChunks = ReadAviVideoChunks(first);
    const auto secondChunks = ReadAviVideoChunks(second);
    EXPECT_GE(firstChunks.size(), 5u);
    EXPECT_GE(secondChunks.size(), 5u);
    // Together the two files hold every picture handed off, once, in order.
    std::vector<Picture> both = firstChunks;
    both.insert(both.end(), secondChunks.begin(), secondChunks.end());
    const auto served = connected.camera->ServedPictures(0);
    ASSERT_LE(both.size(), served.size());
    EXPECT_TRUE(std::equal(both.begin(), both.end(), served.begin()));
}

TEST(MjpegStream, WritesTheNextPictureAsTheSnapshot) {
    auto options = SmallPictures();
    auto camera = StartCamera(options);
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    const std::string path = TempPath("snapshot.jpg");
    std::filesystem::remove(path);
    client.RequestSnapshot(AnsiToWide(path));  // requested before any stream runs
    EXPECT_EQ(client.LastSnapshot().sequence, 0u);
    client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return !client.IsSnapshotPending(); }));
    client.Stop();
    const auto served = camera->ServedPictures(0);
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(test::ReadBytes(path), served[0]);
    const SnapshotResult result = client.LastSnapshot();
    EXPECT_EQ(result.sequence, 1u);
    EXPECT_EQ(result.path, AnsiToWide(path));
    EXPECT_FALSE(result.failure);
}

TEST(MjpegStream, SnapshotNeverReplacesAFile) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    const std::string path = TempPath("taken.jpg");
    const std::string numbered = TempPath("taken_2.jpg");
    { std::ofstream(path) << "the user's picture"; }
    client.Restart();
    for (uint64_t sequence : {1u, 2u}) {
        client.RequestSnapshot(AnsiToWide(path));
        ASSERT_TRUE(WaitUntil([&] { return !client.IsSnapshotPending(); }));
        EXPECT_EQ(client.LastSnapshot().sequence, sequence);
    }
    client.Stop();
    const std::string users = "the user's picture";
    EXPECT_EQ(test::ReadBytes(path), std::vector<uint8_t>(users.begin(), users.end()));
    EXPECT_EQ(client.LastSnapshot().path, AnsiToWide(TempPath("taken_3.jpg")));
    EXPECT_TRUE(std::filesystem::is_regular_file(numbered));
    const auto second = test::ReadBytes(numbered);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[0], 0xFF);
    EXPECT_EQ(second[1], 0xD8);
}

TEST(MjpegStream, DropsASnapshotIntoAMissingFolderAndGoesOn) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    const std::string path = TempPath("no/such/folder/x.jpg");
    client.RequestSnapshot(AnsiToWide(path));
    client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() >= 3; }));
    EXPECT_FALSE(client.IsSnapshotPending());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(client.IsStreaming());
    const SnapshotResult result = client.LastSnapshot();
    EXPECT_EQ(result.sequence, 1u);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.failure->Message(), "cannot create " + path + ": No such file or directory");
}

TEST(MjpegStream, EndsByItselfWhenTheCameraDropsTheStream) {
    auto options = SmallPictures();
    options.dropAfter = 5;  // then half a picture, then the connection closes
    LoggedStream stream(options);
    ASSERT_TRUE(stream.camera);
    ASSERT_TRUE(WaitUntil(
        [&] { return stream.camera->StreamCount() == 1 && !stream.client.IsStreaming(); }));
    const auto frames = stream.log.Frames();
    const auto served = stream.camera->ServedPictures(0);  // also the half-sent sixth picture
    ASSERT_EQ(frames.size(), 5u);
    ASSERT_EQ(served.size(), 6u);
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), served.begin()));
}

TEST(MjpegStream, HandsOffNothingFromAnErrorReply) {
    auto options = SmallPictures();
    options.status = 500;
    LoggedStream stream(options);
    ASSERT_TRUE(stream.camera);
    ASSERT_TRUE(WaitUntil(
        [&] { return stream.camera->RequestLines().size() == 1 && !stream.client.IsStreaming(); }));
    EXPECT_EQ(stream.log.Count(), 0u);
}

TEST(MjpegStream, StopEndsAStalledStreamAndRestartWorksAtOnce) {
    auto options = SmallPictures();
    options.stallAfter = 3;
    LoggedStream stream(options);
    ASSERT_TRUE(stream.camera);
    ASSERT_TRUE(WaitUntil([&] { return stream.log.Count() == 3; }));
    EXPECT_TRUE(stream.client.IsStreaming());  // silent, connection open
    stream.client.Stop();
    EXPECT_FALSE(stream.client.IsStreaming());
    // The stalled transfer itself ends too: its worker leaves the network by itself.
    EXPECT_TRUE(stream.client.WaitForWorkersToEnd(std::chrono::seconds(15)));
    stream.client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return stream.log.Count() == 6; }));
    EXPECT_EQ(stream.camera->StreamCount(), 2u);
    stream.client.Stop();
}

TEST(MjpegStream, NoPictureIsHandedOffAfterStopReturns) {
    auto options = SmallPictures();
    options.unpaced = true;
    auto camera = StartCamera(options);
    ASSERT_TRUE(camera);
    std::atomic<bool> stopped{false};
    std::atomic<int> lateFrames{0};
    CHttpMjpegData client(camera->Url());
    client.SetFrameSink([&](const uint8_t*, size_t) {
        if (stopped.load())
            ++lateFrames;
    });
    ASSERT_TRUE(client.LoadCameraInfo());
    client.StartRecording(AnsiToWide(TempPath("stop_race.avi")));
    for (int round = 0; round < 20; ++round) {
        client.Restart();
        const uint64_t before = client.FramesHandedOff();
        ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() > before + 2; }));
        client.Stop();
        stopped = true;
        const uint64_t atStop = client.FramesHandedOff();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(client.FramesHandedOff(), atStop);
        stopped = false;
    }
    EXPECT_EQ(lateFrames.load(), 0);
}

TEST(MjpegStream, StopFromInsideTheSinkSkipsTheRecordingStepAndEndsTheStream) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    ASSERT_TRUE(client.LoadCameraInfo());
    const std::string path = TempPath("stop_in_sink.avi");
    std::atomic<int> calls{0};
    client.SetFrameSink([&](const uint8_t*, size_t) {
        if (++calls == 3)
            client.Stop();  // returns at once on the worker
    });
    client.StartRecording(AnsiToWide(path));
    client.Restart();
    ASSERT_TRUE(WaitUntil([&] { return calls.load() == 3 && !client.IsStreaming(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.StopRecording();
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(ReadAviVideoChunks(path).size(), 2u);  // the third frame was not recorded
}

// The viewer's case: the sink waits for the thread that calls Stop. With a hand-off ticket
// Stop does not wait for it, and the late frame is refused on the receiving thread.
TEST(MjpegStream, StopDoesNotWaitForASinkBlockedOnTheCallingThread) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    std::mutex queueMutex;
    std::deque<std::function<void()>> uiQueue;  // the "user-interface thread" is this test
    std::atomic<int> drawn{0};
    client.SetFrameSink([&](const uint8_t* data, size_t length) {
        auto ticket = client.BeginHandOff();
        {
            std::lock_guard lock(queueMutex);
            uiQueue.push_back([&drawn, ticket, data, length] {
                if (!ticket->Claim())
                    return;  // stopped meanwhile: the bytes are gone
                EXPECT_EQ(data[0], 0xFF);
                EXPECT_EQ(data[length - 1], 0xD9);
                ++drawn;
                ticket->Complete();
            });
        }
        client.AwaitHandOff(ticket);
    });
    auto runQueue = [&] {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(queueMutex);
            work.swap(uiQueue);
        }
        for (auto& item : work)
            item();
        return work.size();
    };
    client.Restart();
    ASSERT_TRUE(WaitUntil([&] {
        runQueue();
        return drawn.load() >= 3;
    }));
    // Let the worker block in a hand-off to this thread, then stop without serving it.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(queueMutex);
        return !uiQueue.empty();
    }));
    client.Stop();  // would deadlock if Stop waited for the blocked worker
    const int drawnAtStop = drawn.load();
    runQueue();  // the late frame is refused by its cancelled ticket
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    runQueue();
    EXPECT_EQ(drawn.load(), drawnAtStop);
    EXPECT_FALSE(client.IsStreaming());
}

// Any other thread's Stop waits for a hand-off in progress to end, so nothing of it happens
// after Stop returns.
TEST(MjpegStream, StopFromAnotherThreadWaitsForTheHandOffInProgress) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> sinkReturned{false};
    client.SetFrameSink([&](const uint8_t*, size_t) {
        if (++calls != 1)
            return;
        entered.set_value();
        released.wait();
        sinkReturned = true;
    });
    client.Restart();
    entered.get_future().wait();
    auto stop = std::async(std::launch::async, [&] {
        client.Stop();
        return sinkReturned.load();
    });
    // Stop takes the stream away first (IsStreaming turns false), then waits for the sink.
    EXPECT_TRUE(WaitUntil([&] { return !client.IsStreaming(); }));
    release.set_value();
    EXPECT_TRUE(stop.get());  // Stop returned only after the sink did
    EXPECT_EQ(calls.load(), 1);
}

TEST(MjpegStream, DestroyingTheClientWhileStreamingFinalisesTheRecording) {
    auto camera = StartCamera(SmallPictures());
    ASSERT_TRUE(camera);
    const std::string path = TempPath("destroyed.avi");
    uint64_t handedOff = 0;
    {
        CHttpMjpegData client(camera->Url());
        ASSERT_TRUE(client.LoadCameraInfo());
        client.StartRecording(AnsiToWide(path));
        client.Restart();
        ASSERT_TRUE(WaitUntil([&] { return client.FramesHandedOff() >= 5; }));
        handedOff = client.FramesHandedOff();
    }  // no Stop: the destructor ends the stream and finalises the file
    EXPECT_GE(ReadAviVideoChunks(path).size(), handedOff);
}

}  // namespace
}  // namespace orvx
