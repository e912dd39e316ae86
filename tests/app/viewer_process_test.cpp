// The real orvx program, started as its own process (offscreen) from a private copy, so that
// its folder (config.cfg, video/, dumps) belongs to the test.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/core/message_socket.h"
#include "base/window_messages.h"
#include "media/avi_repair.h"
#include "media/avi_writer.h"
#include "tests/support/settings_text.h"
#include "tools/camsim/camera_simulator.h"
#include "viewer_test_support.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// The limits are far above what a step takes on an idle machine: they only end a hang, and a
// loaded machine may be many times slower.
template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = 60s) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One viewer process in a folder of its own.
class ViewerProcess {
public:
    ViewerProcess(const std::string& name, const std::string& cameraUrl) {
        folder_ =
            fs::temp_directory_path() / ("orvx-process-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        fs::copy_file(test::BuiltProgram("app/orvx"), folder_ / "orvx");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ORVX_CAMERA_URL"), QString::fromStdString(cameraUrl));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                           QString::fromStdString((folder_ / "run").string()));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
        environment.remove(QStringLiteral("LC_ALL"));
        environment.remove(QStringLiteral("LC_MESSAGES"));
        environment.remove(QStringLiteral("ORVX_FAKE_CAMERAS"));
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(QString::fromStdString(folder_.string()));
    }
    ~ViewerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
        fs::remove_all(folder_);
    }

    // Starts the viewer and waits for the end of its loading phase.
    bool Start() {
        process_.start(QString::fromStdString((folder_ / "orvx").string()), {});
        if (!process_.waitForStarted(10'000)) {
            return false;
        }
        const bool loaded = WaitFor([&] {
            process_.waitForReadyRead(50);
            errors_ += process_.readAllStandardError().toStdString();
            return errors_.find("WM_InitLoad_OK:") != std::string::npos;
        });
        if (!loaded) {
            ADD_FAILURE() << "the viewer did not finish loading; its standard error:\n" << errors_;
        }
        return loaded;
    }
    // Before Start.
    void SetEnvironment(const QString& name, const QString& value) {
        QProcessEnvironment environment = process_.processEnvironment();
        environment.insert(name, value);
        process_.setProcessEnvironment(environment);
    }
    bool Signal(int number) { return kill(static_cast<pid_t>(process_.processId()), number) == 0; }
    bool WaitForEnd() { return process_.waitForFinished(60'000); }
    // Everything the viewer wrote to standard error so far.
    const std::string& Errors() {
        errors_ += process_.readAllStandardError().toStdString();
        return errors_;
    }
    QProcess& Process() { return process_; }
    const fs::path& Folder() const { return folder_; }
    std::string SocketPath() const { return (folder_ / "run" / "ORVX_LumivexClass").string(); }

private:
    fs::path folder_;
    QProcess process_;
    std::string errors_;
};

TEST(ViewerProcess, WritesTheSettingsFileByteExactAtFirstStart) {
    ViewerProcess viewer("config", "http://127.0.0.1:" + std::to_string(test::FreePort()));
    ASSERT_TRUE(viewer.Start());
    ASSERT_TRUE(viewer.Signal(SIGTERM));
    ASSERT_TRUE(viewer.WaitForEnd());
    EXPECT_EQ(viewer.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.Process().exitCode(), 0);

    const std::string folder = viewer.Folder().string();
    const std::string expected =
        test::StyledSettingsText(folder + "/picture/", folder + "/video/", 1);
    EXPECT_EQ(ReadFile(viewer.Folder() / "config.cfg"), expected);
}

// Starts a WiFi recording in the running viewer as soon as its watcher has connected the
// camera (a start before does nothing) and waits until it holds some frames. The file, or ""
// (after a failed assertion).
fs::path StartWifiRecording(ViewerProcess& viewer) {
    const fs::path videos = viewer.Folder() / "video";
    // The viewer answers with the recording's own result: Delivered once one runs, NotDone
    // while no camera is connected yet.
    std::string sendError;
    EXPECT_TRUE(WaitFor([&] {
        return SendMessageToViewer(WM_RECORD_START, 0, &sendError, viewer.SocketPath(), 10'000) ==
               SendResult::Delivered;
    })) << sendError;
    EXPECT_TRUE(WaitFor([&] { return !test::FilesIn(videos, ".avi").empty(); }));
    if (test::FilesIn(videos, ".avi").empty()) {
        return {};
    }
    const fs::path recording = test::FilesIn(videos, ".avi").front();
    EXPECT_TRUE(WaitFor([&] { return fs::file_size(recording) > 100'000; }));
    return recording;
}

void ExpectFinalisedAndPlayable(const fs::path& recording) {
    const AviCheck check = CheckAvi(recording.string());
    EXPECT_TRUE(check.finalised && check.consistent) << check.problem;
    EXPECT_GE(test::FfprobeFrameCount(recording.string()), 3);
}

// SIGHUP comes when the terminal that started the viewer is closed.
class ViewerEndSignal : public ::testing::TestWithParam<int> {};

TEST_P(ViewerEndSignal, DuringAWifiRecordingLeavesAFinalisedFileAndExitsWithZero) {
    camsim::SimulatorOptions options;
    options.port = 0;
    camsim::CameraSimulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.Start(&error)) << error;
    ViewerProcess viewer("signal-" + std::to_string(GetParam()), simulator.Url());
    ASSERT_TRUE(viewer.Start());
    const fs::path recording = StartWifiRecording(viewer);
    ASSERT_FALSE(recording.empty());

    ASSERT_TRUE(viewer.Signal(GetParam()));
    ASSERT_TRUE(viewer.WaitForEnd());
    EXPECT_EQ(viewer.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(viewer.Process().exitCode(), 0);
    ExpectFinalisedAndPlayable(recording);
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, ViewerEndSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

// "orvx 2>&1 | tee log": when the terminal closes, tee goes first and the viewer's next line
// of output meets a pipe without a reader while it finalises its recordings. That write must
// fail, not raise SIGPIPE's default action (the end of the process).
TEST(ViewerProcess, IgnoresSigpipeSoAClosedOutputPipeCannotEndIt) {
    ViewerProcess viewer("sigpipe", "http://127.0.0.1:" + std::to_string(test::FreePort()));
    ASSERT_TRUE(viewer.Start());
    std::ifstream status("/proc/" + std::to_string(viewer.Process().processId()) + "/status");
    std::string line;
    uint64_t ignored = 0;
    while (std::getline(status, line)) {
        if (line.rfind("SigIgn:", 0) == 0) {
            ignored = std::stoull(line.substr(7), nullptr, 16);
        }
    }
    EXPECT_NE(ignored & (uint64_t{1} << (SIGPIPE - 1)), 0u) << std::hex << ignored;
    ASSERT_TRUE(viewer.Signal(SIGTERM));
    ASSERT_TRUE(viewer.WaitForEnd());
}

// A private X server: Xvfb picks a free display and writes its number to its standard output.
class XServer {
public:
    ~XServer() { Crash(); }
    bool Start() {
        process_.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!process_.waitForStarted(10'000)) {
            return false;
        }
        return WaitFor([&] {
            process_.waitForReadyRead(50);
            number_ += process_.readAllStandardOutput().toStdString();
            return number_.find('\n') != std::string::npos;
        });
    }
    QString Display() const {
        return QStringLiteral(":") + QString::fromStdString(number_).trimmed();
    }
    // The server goes away as in a crash: every client's connection breaks.
    void Crash() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(10'000);
        }
    }

private:
    QProcess process_;
    std::string number_;
};

TEST(ViewerProcess, LosingTheDisplayDuringAWifiRecordingLeavesAFinalisedFile) {
    XServer display;
    ASSERT_TRUE(display.Start()) << "Xvfb (installed by scripts/setup) does not start";
    camsim::SimulatorOptions options;
    options.port = 0;
    camsim::CameraSimulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.Start(&error)) << error;
    ViewerProcess viewer("display", simulator.Url());
    viewer.SetEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    viewer.SetEnvironment(QStringLiteral("DISPLAY"), display.Display());
    ASSERT_TRUE(viewer.Start());
    const fs::path recording = StartWifiRecording(viewer);
    ASSERT_FALSE(recording.empty());

    // The toolkit ends the program itself (exit status 1) when the connection breaks.
    display.Crash();
    ASSERT_TRUE(viewer.WaitForEnd());
    ExpectFinalisedAndPlayable(recording);
}

TEST(ViewerProcess, ACrashWritesADumpBesideTheProgramAndEndsIt) {
    ViewerProcess viewer("crash", "http://127.0.0.1:" + std::to_string(test::FreePort()));
    ASSERT_TRUE(viewer.Start());
    ASSERT_TRUE(viewer.Signal(SIGSEGV));
    ASSERT_TRUE(viewer.WaitForEnd());
    EXPECT_EQ(viewer.Process().exitStatus(), QProcess::CrashExit)
        << "exit code " << viewer.Process().exitCode() << "; standard error:\n"
        << viewer.Errors();
    bool dumpFound = false;
    for (const auto& entry : fs::directory_iterator(viewer.Folder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ORVX_Dump_v1.0-", 0) == 0 && entry.path().extension() == ".dmp") {
            dumpFound = fs::file_size(entry.path()) > 0;
        }
    }
    EXPECT_TRUE(dumpFound);
}

TEST(ViewerProcess, RepairsARecordingLeftUnfinishedByACrashAtTheNextStart) {
    ViewerProcess viewer("repair", "http://127.0.0.1:" + std::to_string(test::FreePort()));
    const fs::path videos = viewer.Folder() / "video";
    fs::create_directories(videos);
    const fs::path leftOver = videos / "2024-03-05 07-08_09_010.avi";
    // The file as a crash leaves it: a copy taken while its writer still has it open.
    {
        const fs::path writing = videos / "writing.tmp";
        auto writer = AviWriter::Open(writing.string());
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(writer->SetVideo(640, 480, 16.0, "MJPG"), 0);
        std::vector<uint8_t> frame(6000, 0x42);
        frame[0] = 0xFF, frame[1] = 0xD8, frame[5998] = 0xFF, frame[5999] = 0xD9;
        for (int i = 0; i < 9; ++i) {
            ASSERT_EQ(writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size())), 0);
        }
        fs::copy_file(writing, leftOver);
        AviWriter::Close(std::move(writer));
        fs::remove(writing);
    }
    fs::last_write_time(leftOver, fs::file_time_type::clock::now() - std::chrono::hours(1));
    ASSERT_FALSE(CheckAvi(leftOver.string()).finalised);

    ASSERT_TRUE(viewer.Start());
    EXPECT_TRUE(WaitFor([&] { return CheckAvi(leftOver.string()).finalised; }));
    const AviCheck check = CheckAvi(leftOver.string());
    EXPECT_TRUE(check.consistent) << check.problem;
    EXPECT_EQ(check.frames, 9u);
    ASSERT_TRUE(viewer.Signal(SIGTERM));
    ASSERT_TRUE(viewer.WaitForEnd());
}

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another process (this test) is still writing a recording whose camera has been quiet for an
// hour, and a recording was cut short a moment ago: the viewer repairs the crashed one at once
// and leaves the one being written as it is.
TEST(ViewerProcess, StartUpRepairTakesNoFileAWriterHoldsAndNeedsNoWait) {
    ViewerProcess viewer("held", "http://127.0.0.1:" + std::to_string(test::FreePort()));
    const fs::path videos = viewer.Folder() / "video";
    fs::create_directories(videos);
    std::vector<uint8_t> frame(6000, 0x42);
    frame[0] = 0xFF, frame[1] = 0xD8, frame[5998] = 0xFF, frame[5999] = 0xD9;
    const fs::path held = videos / "2024-01-01 00-00_00_000.avi";
    auto writer = AviWriter::Open(held.string());
    ASSERT_NE(writer, nullptr);
    ASSERT_EQ(writer->SetVideo(640, 480, 16.0, "MJPG"), 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size())), 0);
    fs::last_write_time(held, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const fs::path crashed = videos / "2024-03-05 07-08_09_010.avi";
    {
        const fs::path writing = videos / "writing.tmp";
        auto cut = AviWriter::Open(writing.string());
        ASSERT_NE(cut, nullptr);
        ASSERT_EQ(cut->SetVideo(640, 480, 16.0, "MJPG"), 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(cut->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size())), 0);
        fs::copy_file(writing, crashed);
        AviWriter::Close(std::move(cut));
        fs::remove(writing);
    }
    const std::string heldBefore = FileBytes(held);

    ASSERT_TRUE(viewer.Start());
    EXPECT_TRUE(WaitFor([&] { return CheckAvi(crashed.string()).finalised; }));
    EXPECT_TRUE(CheckAvi(crashed.string()).consistent);
    // The scan takes the files in name order: the held one came first.
    EXPECT_TRUE(FileBytes(held) == heldBefore) << "the held recording is untouched";
    EXPECT_TRUE(CheckAvi(held.string()).beingWritten);
    ASSERT_TRUE(viewer.Signal(SIGTERM));
    ASSERT_TRUE(viewer.WaitForEnd());
    ASSERT_EQ(AviWriter::Close(std::move(writer)), 0);
    EXPECT_TRUE(CheckAvi(held.string()).consistent) << "its writer finishes it";
}

}  // namespace
}  // namespace orvx
