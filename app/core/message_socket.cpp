/*
 * Lets processes of the same user send a numbered message to a running viewer over a Unix domain
 * socket and get a one-line answer. MessageSocketServer listens with QLocalServer, drops peers
 * whose uid differs, and hands each accepted connection to ServeClient. ServeClient collects one
 * line, parses it with ParseMessageRequest, calls the handler and answers "ok", "failed <reason>"
 * or "refused". SendMessageToViewer is the client: plain sockets with send and receive timeouts,
 * one request line, and the answer mapped to a SendResult. MessageSocketPath gives the path both
 * sides use.
 */
#include "app/core/message_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>

#include "base/folders.h"
#include "base/window_messages.h"

namespace orvx {
namespace {

constexpr int kClientIdleMs = 5000;  // a connected client that sends nothing is dropped

// The fallback under /tmp is shared by all users: use it only when it is ours and private.
std::string PrivateFallbackFolder() {
    // Example: uid 1000 gives "/tmp/orvx-1000". A failed mkdir is ignored because the lstat checks
    // decide: a real directory, not a link, owned by this user, with no group or other permission
    // bits.
    const std::string folder = "/tmp/orvx-" + std::to_string(getuid());
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

bool ParseNumber(std::string_view text, uint64_t limit, uint32_t* value) {
    uint64_t parsed = 0;
    // from_chars on an unsigned type rejects signs and leading spaces; the end check rejects
    // trailing text, so "42" passes and "42x" or " 42" fail; values over limit, such as 5000000000
    // for UINT32_MAX, fail too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        parsed > limit) {
        return false;
    }
    *value = static_cast<uint32_t>(parsed);
    return true;
}

uid_t PeerUid(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return uid_t(-1);
    return credentials.uid;
}

// The reason as one line: control characters become spaces, and it is cut to kMaxReasonBytes
// at a character boundary.
std::string OneLine(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    if (text.size() > kMaxReasonBytes) {
        size_t cut = kMaxReasonBytes;
        // Moves back while the byte at cut is a UTF-8 continuation byte (10xxxxxx), so a multibyte
        // character that straddles the limit is dropped whole rather than split.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    // An empty reason, before or after cutting, is replaced so the "failed" answer always carries
    // text.
    return text.empty() ? std::string("no reason given") : text;
}

std::string Answer(bool accepted, const MessageOutcome& outcome) {
    if (!accepted)
        return "refused\n";
    if (outcome.done)
        return "ok\n";
    return "failed " + OneLine(outcome.reason) + "\n";
}

// One connected client: collects its line, answers, closes. Lives on the server's thread.
void ServeClient(QLocalSocket* socket, const MessageSocketServer::Handler& handler) {
    // The timer is a child of the socket and is destroyed with it; it aborts a client that has not
    // been answered within kClientIdleMs.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    idle->start(kClientIdleMs);
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, handler] {
        // Each connection is answered once; data arriving after the answer is ignored.
        if (socket->property("answered").toBool())
            return;
        // The partial line is kept in a dynamic property of the socket between readyRead calls.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        const qsizetype end = buffer.indexOf('\n');
        // Without a newline, reading goes on until kMaxRequestBytes is reached; a longer line is
        // answered without being parsed.
        if (end < 0 && buffer.size() < static_cast<qsizetype>(kMaxRequestBytes)) {
            socket->setProperty("buffer", buffer);
            return;
        }
        socket->setProperty("answered", true);
        std::optional<ExternalMessage> message;
        // A line of kMaxRequestBytes or more, or a missing newline, leaves message empty, and the
        // answer is "refused".
        if (end >= 0 && end < static_cast<qsizetype>(kMaxRequestBytes)) {
            message = ParseMessageRequest(std::string_view(buffer.constData(), size_t(end)));
        }
        // Used only when a message was parsed; without one, Answer returns "refused" and ignores
        // the outcome.
        MessageOutcome outcome{false, {}};
        if (message) {
            try {
                outcome = handler(message->message, message->wParam);
            } catch (...) {
                // A handler must not throw; nothing may cross the event loop.
                outcome = {false, "the viewer failed to handle the message"};
            }
        }
        const std::string answer = Answer(message.has_value(), outcome);
        socket->write(answer.data(), static_cast<qint64>(answer.size()));
        socket->flush();
        // The client sees the reply followed by end of stream, which ends its receive loop.
        socket->disconnectFromServer();
    });
}

bool SetTimeout(int fd, int option, int timeoutMs) {
    // Example: 2500 ms gives 2 s and 500000 µs.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit) == 0;
}

bool IsServerAnswering(const std::string& path) {
    // Connecting is enough: a live server drops a connection that sends nothing.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy is bounded so the zeroed last byte of sun_path stays a terminator.
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    // Any successful connect means some process is listening at the path.
    const bool answering = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return answering;
}

}  // namespace

std::string MessageSocketPath() {
    std::string folder = UserRuntimeFolder();
    if (folder.empty())
        folder = PrivateFallbackFolder();
    if (folder.empty())
        return {};
    if (folder.back() != '/')
        folder.push_back('/');
    std::string path = folder + std::string(kMessageSocketName);
    // sun_path must also hold the terminating zero, so a path of its full size is refused.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return {};
    return path;
}

std::optional<ExternalMessage> ParseMessageRequest(std::string_view line) {
    // The form is "<message> <wParam>", as in "1234 7": the message up to UINT32_MAX, wParam up to
    // INT32_MAX, and only messages that IsAcceptedFromOtherProcesses allows. "1 2 3" fails because
    // "2 3" is not a number.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    ExternalMessage request{};
    if (!ParseNumber(line.substr(0, space), UINT32_MAX, &request.message) ||
        !ParseNumber(line.substr(space + 1), INT32_MAX, &request.wParam) ||
        !IsAcceptedFromOtherProcesses(request.message)) {
        return std::nullopt;
    }
    return request;
}

MessageSocketServer::MessageSocketServer(Handler handler, uid_t allowedUid)
    : handler_(std::move(handler)), allowedUid_(allowedUid) {}

MessageSocketServer::~MessageSocketServer() {
    if (server_)
        server_->close();  // also removes the socket file
}

bool MessageSocketServer::IsListening() const {
    return server_ && server_->isListening();
}

MessageSocketServer::ListenResult MessageSocketServer::Listen(const std::string& path) {
    if (path.empty()) {
        error_ = "no private runtime folder for the message socket";
        return ListenResult::Failed;
    }
    // Qt puts a private-mode socket in place with a rename, which would silently take the
    // name from a viewer that is running: ask first.
    if (IsServerAnswering(path))
        return ListenResult::OtherViewerListens;
    const QString name = QString::fromStdString(path);
    // Any socket file at the path is removed first, because a file with no listener would make
    // listen fail.
    QLocalServer::removeServer(name);  // a socket file left behind by a viewer that crashed
    server_ = std::make_unique<QLocalServer>();
    // UserAccessOption restricts the socket to the owning user; the peer uid check in
    // OnNewConnection applies on top of it.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(name);
    if (!server_->isListening()) {
        error_ = "cannot listen at " + path + ": " + server_->errorString().toStdString();
        server_.reset();
        return ListenResult::Failed;
    }
    // The lambda captures this; server_ is owned by this object, so the connection ends with it.
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { OnNewConnection(); });
    return ListenResult::Listening;
}

void MessageSocketServer::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // A peer with another uid, or one whose credentials cannot be read, is aborted without an
        // answer.
        if (PeerUid(static_cast<int>(socket->socketDescriptor())) != allowedUid_) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ServeClient(socket, handler_);
    }
}

SendResult SendMessageToViewer(uint32_t message, uint32_t wParam, std::string* error,
                               const std::string& path, int timeoutMs) {
    auto fail = [error](SendResult result, const std::string& text) {
        if (error != nullptr)
            *error = text;
        return result;
    };
    if (path.empty())
        return fail(SendResult::NoViewer, "no private runtime folder");
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        return fail(SendResult::Failed, "socket path too long: " + path);
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(SendResult::Failed, std::string("socket: ") + std::strerror(errno));
    // Timeouts keep send and recv from waiting forever on a viewer that does not answer; their
    // results are not checked.
    SetTimeout(fd, SO_RCVTIMEO, timeoutMs);
    SetTimeout(fd, SO_SNDTIMEO, timeoutMs);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // No terminator is copied; the zeroed address and the length check above supply it.
    std::memcpy(address.sun_path, path.c_str(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int cause = errno;
        close(fd);
        // ENOENT means no socket file and ECONNREFUSED a file with no listener; both mean no
        // viewer runs.
        if (cause == ENOENT || cause == ECONNREFUSED) {
            return fail(SendResult::NoViewer, "nothing listens at " + path);
        }
        return fail(SendResult::Failed, "cannot connect to " + path + ": " + std::strerror(cause));
    }
    const std::string request = std::to_string(message) + " " + std::to_string(wParam) + "\n";
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would end
    // this process.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        const int cause = errno;
        close(fd);
        return fail(SendResult::Failed, std::string("cannot send: ") + std::strerror(cause));
    }
    std::string reply;
    char block[32];
    for (;;) {
        const ssize_t got = recv(fd, block, sizeof block, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A receive timeout shows up as EAGAIN or EWOULDBLOCK.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            close(fd);
            return fail(SendResult::Failed, "the viewer did not answer in time");
        }
        // The size cap stops the loop on an overlong reply that never sends a newline.
        if (got <= 0 || reply.size() > kMaxReasonBytes + 16)
            break;  // closed (or reset)
        reply.append(block, static_cast<size_t>(got));
        if (reply.find('\n') != std::string::npos)
            break;
    }
    close(fd);
    // "ok\n" is Delivered; "failed <reason>\n" is NotDone with the reason; anything else,
    // including "refused\n" and an empty reply, is Refused.
    if (reply == "ok\n")
        return SendResult::Delivered;
    constexpr std::string_view kFailed = "failed ";
    const size_t end = reply.find('\n');
    if (end != std::string::npos && reply.compare(0, kFailed.size(), kFailed) == 0) {
        return fail(SendResult::NotDone, reply.substr(kFailed.size(), end - kFailed.size()));
    }
    return fail(SendResult::Refused, "the viewer refused the message");
}

}  // namespace orvx
