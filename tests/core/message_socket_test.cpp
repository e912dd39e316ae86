#include "app/core/message_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "base/window_messages.h"
#include "temp_folder.h"

namespace orvx {
namespace {

using namespace std::chrono_literals;

struct Received {
    uint32_t message;
    uintptr_t wParam;
    bool operator==(const Received&) const = default;
};

class MessageSocket : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "orvx_test_core_messages";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        server.emplace([this](uint32_t message, uintptr_t wParam) {
            received.push_back({message, wParam});
            return outcome;
        });
        ASSERT_EQ(server->Listen(), MessageSocketServer::ListenResult::Listening)
            << server->ErrorText();
    }

    // Runs work on another thread while this one serves the socket; the server answers only
    // from the event loop.
    template <typename Work>
    auto WhileServing(Work work) {
        auto result = std::async(std::launch::async, work);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (result.wait_for(1ms) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return result.get();
    }

    SendResult Send(uint32_t message, uint32_t wParam) {
        return WhileServing([=] { return SendMessageToViewer(message, wParam, nullptr); });
    }

    // The reply to raw bytes written to the socket, read until the server closes.
    std::string SendRaw(const std::string& bytes) {
        return WhileServing([bytes] {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = MessageSocketPath();
            std::memcpy(address.sun_path, path.c_str(), path.size());
            std::string reply;
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                char block[64];
                ssize_t got;
                while ((got = recv(fd, block, sizeof block, 0)) > 0)
                    reply.append(block, got);
            }
            close(fd);
            return reply;
        });
    }

    struct CliRun {
        int exitCode;
        std::string output;
    };
    CliRun RunCli(const std::string& arguments) {
        const std::string command =
            std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli " + arguments + " 2>&1";
        return WhileServing([command] {
            CliRun run{-1, {}};
            FILE* pipe = popen(command.c_str(), "r");
            if (pipe == nullptr)
                return run;
            char block[256];
            size_t got;
            while ((got = fread(block, 1, sizeof block, pipe)) > 0)
                run.output.append(block, got);
            const int status = pclose(pipe);
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return run;
        });
    }

    test::TempFolder runtime;
    std::vector<Received> received;
    MessageOutcome outcome;                     // what the viewer makes of every message
    std::optional<MessageSocketServer> server;  // the running viewer's
};

TEST_F(MessageSocket, CommandLineToolDeliversTheFourMessages) {
    const struct {
        const char* arguments;
        Received expected;
    } cases[] = {
        {"send record-start", {WM_RECORD_START, 0}},
        {"send record-stop", {WM_RECORD_STOP, 0}},
        {"send zoom 3", {WM_SET_ZOOM, 3}},
        {"send zoom 0", {WM_SET_ZOOM, 0}},
        {"send zoom 2147483647", {WM_SET_ZOOM, 2147483647}},
        {"send show", {WM_SHOW_MAIN, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        received.clear();
        const CliRun run = RunCli(c.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.rfind("sent ", 0), 0u) << run.output;
        EXPECT_EQ(received, std::vector<Received>{c.expected});
    }
}

TEST_F(MessageSocket, CommandLineToolRejectsBadArgumentsWithoutSending) {
    for (const char* arguments : {"send", "send zoom", "send zoom -1", "send zoom 2147483648",
                                  "send zoom 1x", "send close", "send show now"}) {
        SCOPED_TRACE(arguments);
        const CliRun run = RunCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find("orvx-cli: "), std::string::npos);
    }
    EXPECT_TRUE(received.empty());
}

TEST_F(MessageSocket, ViewerRefusesEveryOtherMessage) {
    for (uint32_t message : {WM_CLOSE, WM_QUIT, WM_WIFI_FRAME, WM_APPLY_WIFI, WM_SWITCH_PAGE,
                             WM_InitLoad_OK, WM_GRAPH_EVENT, WM_USER + 109, 0u}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(Send(message, 0), SendResult::Refused);
    }
    EXPECT_EQ(Send(WM_SET_ZOOM, 0x80000000u), SendResult::Refused);
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(Send(WM_SET_ZOOM, 1), SendResult::Delivered);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(MessageSocket, MalformedRequestsAreRefused) {
    const std::string requests[] = {
        "hello\n",
        "1134\n",
        "1134 1 2\n",
        "1134 -1\n",
        "1134  1\n",
        "0x46E 1\n",
        "1134 99999999999999999999\n",
        std::string(100, '7'),
        std::string("1134 1") + std::string(70, ' ') + "\n",
        std::string("1134 1\0\n", 8),
    };
    for (const std::string& request : requests) {
        SCOPED_TRACE(request);
        EXPECT_EQ(SendRaw(request), "refused\n");
    }
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(SendRaw("1134 5\n"), "ok\n");
    EXPECT_EQ(received, (std::vector<Received>{{WM_SET_ZOOM, 5}}));
}

TEST_F(MessageSocket, ConnectionsOfAnotherUserAreClosedUnanswered) {
    server.reset();
    server.emplace(
        [this](uint32_t message, uintptr_t wParam) {
            received.push_back({message, wParam});
            return MessageOutcome{};
        },
        geteuid() + 1);
    ASSERT_EQ(server->Listen(), MessageSocketServer::ListenResult::Listening);
    EXPECT_EQ(Send(WM_SHOW_MAIN, 0), SendResult::Refused);
    EXPECT_EQ(SendRaw("1152 0\n"), "");
    EXPECT_TRUE(received.empty());
}

TEST_F(MessageSocket, SecondViewerLeavesTheSocketToTheFirst) {
    MessageSocketServer second([](uint32_t, uintptr_t) {
        ADD_FAILURE() << "the second viewer got it";
        return MessageOutcome{};
    });
    EXPECT_EQ(second.Listen(), MessageSocketServer::ListenResult::OtherViewerListens);
    EXPECT_FALSE(second.IsListening());
    EXPECT_EQ(Send(WM_RECORD_START, 0), SendResult::Delivered);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(MessageSocket, SocketLeftByACrashedViewerIsTakenOver) {
    server.reset();
    // A bound socket whose process went away: the file stays, nobody accepts.
    const std::string path = MessageSocketPath();
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);

    MessageSocketServer next([this](uint32_t message, uintptr_t wParam) {
        received.push_back({message, wParam});
        return MessageOutcome{};
    });
    ASSERT_EQ(next.Listen(), MessageSocketServer::ListenResult::Listening) << next.ErrorText();
    EXPECT_EQ(Send(WM_SHOW_MAIN, 0), SendResult::Delivered);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(MessageSocket, AMessageTheViewerCouldNotCarryOutFailsTheToolWithTheViewersReason) {
    outcome = {false, "cannot create /v/x.avi: Read-only file system"};
    const CliRun run = RunCli("send record-start");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "orvx-cli: the viewer could not start the recording: cannot create /v/x.avi: "
              "Read-only file system\n");
    EXPECT_EQ(received, (std::vector<Received>{{WM_RECORD_START, 0}}));

    // The reason stays one line of bounded length, whatever the viewer put in it.
    outcome = {false, "first\nsecond" + std::string(1000, 'x')};
    std::string error;
    EXPECT_EQ(WhileServing([&] { return SendMessageToViewer(WM_RECORD_STOP, 0, &error); }),
              SendResult::NotDone);
    EXPECT_EQ(error.rfind("first second", 0), 0u) << error;
    EXPECT_EQ(error.size(), kMaxReasonBytes);
}

TEST_F(MessageSocket, NoViewerIsAClearFailureOfTheTool) {
    test::TempFolder empty;
    setenv("XDG_RUNTIME_DIR", empty.path().c_str(), 1);
    const CliRun run = RunCli("send show");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "orvx-cli: no ORVX viewer is running (nothing listens at " +
                              empty.path() + "ORVX_LumivexClass)\n");
    std::string error;
    EXPECT_EQ(SendMessageToViewer(WM_SHOW_MAIN, 0, &error), SendResult::NoViewer);
}

TEST(MessageSocketPath, LivesInTheUsersRuntimeFolder) {
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(MessageSocketPath(), "/run/user/1234/ORVX_LumivexClass");
    setenv("XDG_RUNTIME_DIR", ("/tmp/" + std::string(120, 'x')).c_str(), 1);
    EXPECT_EQ(MessageSocketPath(), "");  // too long for a local socket
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(MessageSocketPath(), "/tmp/orvx-" + std::to_string(getuid()) + "/ORVX_LumivexClass");
}

}  // namespace
}  // namespace orvx
