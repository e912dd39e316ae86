// The viewer (the orvx program, offscreen) on an emulated camera that another program holds, or
// that stalls: what it says on standard error, and that it takes the camera up by itself once
// the other program lets go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/media_test_support.h"
#include "tests/v4l2cam/v4l2cam_test_support.h"

namespace orvx {
namespace {

using namespace orvx::testing;

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The frames of the last "usb stream ...: frames received N" line; -1 when there is none.
long LastFramesReceived(const std::string& text) {
    const std::string key = "frames received ";
    const size_t at = text.rfind(key);
    return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size()));
}

// The variables the viewer gets from the test rather than from this program's environment.
bool IsReplaced(const std::string& variable) {
    for (const char* name :
         {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=",
          "ORVX_V4L2_DEVICES=", "ORVX_V4L2CAM_FAULT=", "LANG=", "LC_ALL="}) {
        if (variable.rfind(name, 0) == 0)
            return true;
    }
    return false;
}

// The viewer as a child program with one emulated camera (node) and a home of its own; its
// standard error goes to a file the test reads while it runs.
class Viewer {
public:
    Viewer(const std::string& home, const char* node, const std::string& fault = "") {
        errPath_ = home + "/viewer.err";
        const std::string runtime = home + "/run";
        mkdir(runtime.c_str(), 0700);  // the viewer's message socket, apart from other runs
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!IsReplaced(*entry))
                environment.push_back(*entry);
        }
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("HOME=" + home);
        environment.push_back("XDG_CONFIG_HOME=" + home + "/.config");
        environment.push_back("XDG_DATA_HOME=" + home + "/.local/share");
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        environment.push_back("LANG=C");
        environment.push_back(std::string("ORVX_V4L2_DEVICES=") + node);
        if (!fault.empty())
            environment.push_back("ORVX_V4L2CAM_FAULT=" + fault);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        const std::string program = std::string(ORVX_BINARY_DIR) + "/app/orvx";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Viewer() { End(); }

    bool started() const { return pid_ > 0; }
    std::string Err() const {
        std::ifstream in(errPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits (up to a minute: sanitizer builds are slow) until the viewer's standard error
    // holds part at least count times.
    bool WaitFor(const std::string& part, size_t count = 1) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            if (CountOf(Err(), part) >= count)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Ends the viewer as a user's logout does; its exit code.
    int End() {
        if (pid_ <= 0)
            return exitCode_;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitCode_;
    }

private:
    std::string errPath_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

class EmulatedViewer : public EmulatedCameraTest {
protected:
    TempFolder home;
};

TEST_F(EmulatedViewer, ACameraAnotherProgramHeldIsTakenUpOnceItLetsGo) {
    const char* node = kNodeOf[kYuyv480];
    OtherProgram other(node);
    ASSERT_TRUE(other.started());
    ASSERT_TRUE(PumpUntil(usb, [&] { return StreamHeld(node); }));

    Viewer viewer(home.path(), node);
    ASSERT_TRUE(viewer.started());
    ASSERT_TRUE(viewer.WaitFor("is busy")) << viewer.Err();
    ASSERT_TRUE(viewer.WaitFor("trying the camera " + std::string(node) + " again"))
        << viewer.Err();
    other.End();
    // The next try takes the camera, and pictures come.
    ASSERT_TRUE(PumpUntil(usb, [&] { return StreamHeld(node); })) << viewer.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(viewer.End(), 0);
    const std::string err = viewer.Err();
    EXPECT_GT(LastFramesReceived(err), 0) << err;
    // Tried again every few seconds, not as fast as it can.
    EXPECT_LE(CountOf(err, "is busy"), 5u) << err;
    EXPECT_EQ(CountOf(err, "lost"), 0u) << err;
}

TEST_F(EmulatedViewer, AStalledCameraIsToldOnceAndNotCountedLost) {
    const char* node = kNodeOf[kYuyv480];
    Viewer viewer(home.path(), node, "stall-after=1");
    ASSERT_TRUE(viewer.started());
    ASSERT_TRUE(viewer.WaitFor("no picture from the USB camera")) << viewer.Err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(viewer.End(), 0);
    const std::string err = viewer.Err();
    EXPECT_EQ(CountOf(err, "no picture from the USB camera"), 1u) << err;
    EXPECT_GT(LastFramesReceived(err), 0) << err;
    EXPECT_EQ(CountOf(err, "lost"), 0u) << err;
}

// A camera that never sends a picture: the stall is told once, after the stall limit, and says
// how long the silence has been since the camera started (not since the clock's start).
TEST_F(EmulatedViewer, ACameraThatNeverSendsIsToldAfterTheStallLimitWithTheTimeSinceItStarted) {
    Viewer viewer(home.path(), kNodeOf[kYuyv480], "stall-after=0");
    ASSERT_TRUE(viewer.started());
    const std::string line = "no picture from the USB camera for ";
    ASSERT_TRUE(viewer.WaitFor(line)) << viewer.Err();
    EXPECT_EQ(viewer.End(), 0);
    const std::string err = viewer.Err();
    EXPECT_EQ(CountOf(err, line), 1u) << err;
    const long silentMs = std::stol(err.substr(err.find(line) + line.size()));
    EXPECT_GE(silentMs, 2000) << err;  // the stall limit
    EXPECT_LT(silentMs, 60000) << err;
}

}  // namespace
}  // namespace orvx
