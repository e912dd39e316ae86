// Messages from other processes to the running viewer.
//
// Other programs (the command-line tool "orvx-cli send") reach the main window through a local
// socket of the user, named after the main window's class: <runtime folder>/ORVX_LumivexClass,
// where the runtime folder is $XDG_RUNTIME_DIR, else /tmp/orvx-<uid>/ (created with mode 0700).
// Only the same user can connect: the folder and the socket are private, and the server
// checks every peer's uid (SO_PEERCRED) and closes connections of anybody else.
//
// Protocol, one request per connection, ASCII:
//   client: "<message> <wParam>\n"   decimal numbers, at most kMaxRequestBytes bytes
//   server: "ok\n" (carried out), "failed <reason>\n" (accepted, but the viewer could not
//           carry it out: no camera, the recording could not start, ...) or "refused\n",
//           then closes. The reason is one line of at most kMaxReasonBytes bytes.
// Only WM_RECORD_START, WM_RECORD_STOP, WM_SET_ZOOM and WM_SHOW_MAIN are accepted
// (IsAcceptedFromOtherProcesses), with a wParam from 0 to INT32_MAX; anything else is refused.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QLocalServer;

namespace orvx {

inline constexpr std::string_view kMessageSocketName = "ORVX_LumivexClass";
inline constexpr size_t kMaxRequestBytes = 64;
inline constexpr size_t kMaxReasonBytes = 400;

// The socket's path, or "" when no private runtime folder can be had (the fallback folder
// exists but belongs to somebody else or is open to others) or the path is too long for a
// local socket. Any thread.
std::string MessageSocketPath();

struct ExternalMessage {
    uint32_t message;
    uint32_t wParam;
    bool operator==(const ExternalMessage&) const = default;
};

// The request line without its "\n"; nullopt when it is malformed or not accepted.
std::optional<ExternalMessage> ParseMessageRequest(std::string_view line);

// What the viewer made of an accepted message: done, or not done and why (in words a person
// reads, in the language of the tool: English).
struct MessageOutcome {
    bool done = true;
    std::string reason;  // when !done
};

// The server inside the viewer. Owner thread: the thread that creates it, which must run a Qt
// event loop; the handler is called there, once per accepted message, and must not throw. Its
// outcome is the answer the client gets.
class MessageSocketServer {
public:
    using Handler = std::function<MessageOutcome(uint32_t message, uintptr_t wParam)>;

    // allowedUid: the only user whose connections are served (the process's own by default;
    // tests pass another one to see a stranger refused).
    explicit MessageSocketServer(Handler handler, uid_t allowedUid = geteuid());
    ~MessageSocketServer();  // stops listening and removes the socket file
    MessageSocketServer(const MessageSocketServer&) = delete;
    MessageSocketServer& operator=(const MessageSocketServer&) = delete;

    enum class ListenResult {
        Listening,
        OtherViewerListens,  // another instance already serves this user; nothing is taken over
        Failed,              // ErrorText() says why
    };
    // Listens at path. A stale socket file (no server behind it) is replaced.
    ListenResult Listen(const std::string& path = MessageSocketPath());
    bool IsListening() const;
    const std::string& ErrorText() const { return error_; }

private:
    void OnNewConnection();

    Handler handler_;
    uid_t allowedUid_;
    std::unique_ptr<QLocalServer> server_;
    std::string error_;
};

// The client: sends one message to the viewer and waits up to timeoutMs for its answer.
// Blocking, no Qt; any thread.
enum class SendResult {
    Delivered,
    NotDone,   // the viewer took the message but could not carry it out; *error says why
    Refused,   // the viewer refused the message or the connection
    NoViewer,  // nothing listens at the path
    Failed,    // *error says why
};
SendResult SendMessageToViewer(uint32_t message, uint32_t wParam, std::string* error,
                               const std::string& path = MessageSocketPath(), int timeoutMs = 5000);

}  // namespace orvx
