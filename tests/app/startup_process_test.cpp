// The orvx program at its start, as a process: --help and --version without a display, a start
// without a graphical session, and --demo with the bundled simulator beside the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <filesystem>
#include <thread>

#include "base/window_messages.h"
#include "viewer_test_support.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A private folder with copies of the programs in exe/ (a writable folder not named bin, so
// the viewer keeps its files there), a home and a runtime folder.
class StartupProcess : public ::testing::Test {
protected:
    // Each test gets its own root, named by process id and test name so neither tests nor
    // concurrent runs share one; removing it first clears whatever an interrupted earlier run
    // left.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("orvx-startup-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* folder : {"exe", "home", "run"}) {
            fs::create_directories(root_ / folder);
        }
        // The mode becomes read, write and execute for the owner only, as a runtime folder named
        // by XDG_RUNTIME_DIR is expected to be private to its user.
        fs::permissions(root_ / "run", fs::perms::owner_all);
        // The program runs from this copy, so files it keeps beside itself, such as the demo's
        // recordings under exe/video, stay inside root_.
        fs::copy_file(test::BuiltProgram("app/orvx"), root_ / "exe" / "orvx");
        fs::copy_file(test::BuiltProgram("tools/camsim/orvx-camsim"),
                      root_ / "exe" / "orvx-camsim");
        environment_ = QProcessEnvironment::systemEnvironment();
        // The outer session's display, platform, locale and camera settings are dropped so none of
        // them reaches the child; a test that needs a display or a platform inserts it itself.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL",
                                 "LC_MESSAGES", "ORVX_CAMERA_URL", "ORVX_FAKE_CAMERAS"}) {
            environment_.remove(QString::fromLatin1(name));
        }
        // Home, configuration and runtime folders point inside root_, so whatever the program
        // writes is seen by FilesWritten and HasDump and removed by TearDown; LANG=C keeps
        // messages English for the string checks.
        environment_.insert("HOME", Path("home"));
        environment_.insert("XDG_CONFIG_HOME", Path("home/.config"));
        environment_.insert("XDG_RUNTIME_DIR", Path("run"));
        environment_.insert("LANG", "C");
    }
    void TearDown() override { fs::remove_all(root_); }

    QString Path(const char* relative) const {
        return QString::fromStdString((root_ / relative).string());
    }

    struct Result {
        int exitCode = -1;
        QString out, err;
    };
    // Runs the copied program to its end for at most 60 s and reads both outputs afterwards; an
    // end by crash or signal reports -1, so it never matches an expected 0, 1 or 2.
    Result Run(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(environment_);
        process.setWorkingDirectory(Path("home"));
        process.start(Path("exe/orvx"), arguments);
        EXPECT_TRUE(process.waitForFinished(60'000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Every file under the private folder except the program copies.
    std::vector<std::string> FilesWritten() const {
        std::vector<std::string> files;
        // Program copies are skipped by file name alone, so a file named orvx or orvx-camsim
        // anywhere under root_ is skipped too.
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name != "orvx" && name != "orvx-camsim") {
                files.push_back(fs::relative(entry.path(), root_).string());
            }
        }
        return files;
    }
    bool HasDump() const {
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            if (entry.path().extension() == ".dmp") {
                return true;
            }
        }
        return false;
    }

    fs::path root_;
    QProcessEnvironment environment_;
};

TEST_F(StartupProcess, VersionAndHelpAnswerWithoutADisplayAndTouchNothing) {
    const Result version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
    // Anchored at both ends: the whole output must be one line holding the name, a three-part
    // dotted number and a newline, with nothing else.
    EXPECT_TRUE(QRegularExpression("^orvx \\d+\\.\\d+\\.\\d+\\n$").match(version.out).hasMatch())
        << version.out.toStdString();

    const Result help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: orvx")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--demo"));
    EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

    // Nothing was set up: no settings file, no folders, no probe.
    EXPECT_EQ(FilesWritten(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(root_ / "home/.config/orvx"));

    // An unknown option ends with exit code 2, and the message names the option without its
    // leading dashes.
    const Result wrong = Run({"--bogus"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(wrong.err.contains("Unknown option 'bogus'")) << wrong.err.toStdString();
}

TEST_F(StartupProcess, WithoutAGraphicalSessionOneLineSaysSoAndNoDumpIsWritten) {
    const Result result = Run({});
    EXPECT_EQ(result.exitCode, 1);
    // Exactly one newline in standard error: the reason is the only output, with nothing printed
    // before or after it.
    EXPECT_EQ(result.err.count(u'\n'), 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.startsWith("orvx: cannot open a window: no graphical session"))
        << result.err.toStdString();
    EXPECT_FALSE(HasDump());
}

TEST_F(StartupProcess, AnXDisplayThatDoesNotAnswerEndsWithOneLineAndNoDump) {
    // A display number with no server behind it.
    int number = 170;
    // Numbers whose X socket already exists are skipped so that no server can answer; if
    // /tmp/.X11-unix/X170 exists, :171 is tried next, and so on.
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
        ++number;
    }
    const QString display = QStringLiteral(":%1").arg(number);
    environment_.insert("DISPLAY", display);
    const Result result = Run({});
    EXPECT_EQ(result.exitCode, 1) << result.err.toStdString();
    EXPECT_TRUE(result.err.contains("orvx: cannot open a window: the X display " + display +
                                    " does not answer"))
        << result.err.toStdString();
    // The program must end through its own message, not through an abort reported on standard
    // error.
    EXPECT_FALSE(result.err.contains("Aborted")) << result.err.toStdString();
    EXPECT_FALSE(HasDump());
}

TEST_F(StartupProcess, DemoViewsTheBundledSimulatorAndEndsItWithTheViewer) {
    environment_.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess viewer;
    viewer.setProcessEnvironment(environment_);
    viewer.setWorkingDirectory(Path("home"));
    viewer.start(Path("exe/orvx"), {"--demo"});
    ASSERT_TRUE(viewer.waitForStarted(10'000));
    QString err;
    QString url;
    QElapsedTimer timer;
    timer.start();
    const QRegularExpression viewing(
        "viewing the camera simulator at (http://127\\.0\\.0\\.1:\\d+)");
    // Standard error is read in slices of up to 200 ms and kept whole, and the pattern runs over
    // all of it each time, so a line split between two reads still matches; the wait ends when
    // both are seen or after 30 s.
    while ((url.isEmpty() || !err.contains("WM_InitLoad_OK")) && timer.elapsed() < 30'000) {
        viewer.waitForReadyRead(200);
        err += QString::fromUtf8(viewer.readAllStandardError());
        if (const auto match = viewing.match(err); match.hasMatch()) {
            url = match.captured(1);
        }
    }
    ASSERT_FALSE(url.isEmpty()) << err.toStdString();
    ASSERT_TRUE(err.contains("WM_InitLoad_OK")) << err.toStdString();

    // Runs the command-line tool with the viewer's environment, so both see the same HOME and
    // XDG_RUNTIME_DIR, and returns its exit code.
    auto cli = [&](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(environment_);
        tool.start(QString::fromStdString(test::BuiltProgram("tools/cli/orvx-cli")), arguments);
        EXPECT_TRUE(tool.waitForFinished(30'000));
        return tool.exitCode();
    };
    EXPECT_EQ(cli({"--camera", url, "probe"}), 0) << "the simulator answers";
    // The viewer shows the simulator's picture: a recording of it holds frames.
    ASSERT_EQ(cli({"send", "record-start"}), 0);
    const fs::path videos = root_ / "exe" / "video";
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            const auto files = test::FilesIn(videos, ".avi");
            // A recording past 64 KiB is taken as holding frames; a file that exists but stays
            // small keeps the wait going.
            return !files.empty() && fs::file_size(files.front()) > 64 * 1024;
        },
        30s))
        << "no frames recorded from the demo camera; the viewer's standard error:\n"
        << (err + QString::fromUtf8(viewer.readAllStandardError())).toStdString();
    ASSERT_EQ(cli({"send", "record-stop"}), 0);

    ::kill(static_cast<pid_t>(viewer.processId()), SIGTERM);
    // The SIGTERM must end the viewer with exit code 0, and only after that is the recording
    // probed, as a closed file.
    ASSERT_TRUE(viewer.waitForFinished(30'000));
    EXPECT_EQ(viewer.exitCode(), 0);
    EXPECT_GE(test::FfprobeFrameCount(test::FilesIn(videos, ".avi").front().string()), 1);
    // The simulator went with the viewer.
    EXPECT_TRUE(test::PumpUntil([&] { return cli({"--camera", url, "probe"}) != 0; }, 15s));
}

}  // namespace
}  // namespace orvx
