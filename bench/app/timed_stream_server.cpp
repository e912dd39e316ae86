/*
 * Plays a WiFi camera on loopback. Start binds a listener on a port the kernel chooses and runs
 * AcceptLoop on its own thread, which starts one thread per connection to run Serve. A request
 * naming action=stream gets Stream's paced multipart JPEG reply, and any other request gets a
 * fixed JSON description. Stream records one time per picture in sent_ under lock_, and SentTimes
 * copies that list out.
 */
#include "timed_stream_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace orvx::bench {

namespace {

// Repeats because send may take only part of the buffer. MSG_NOSIGNAL turns a peer that has hung
// up into an error return instead of a SIGPIPE.
bool SendAll(int fd, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

bool SendText(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

}  // namespace

TimedStreamServer::TimedStreamServer(std::vector<std::vector<uint8_t>> pictures, int width,
                                     int height, int fps)
    : pictures_(std::move(pictures)), width_(width), height_(height), fps_(fps) {}

TimedStreamServer::~TimedStreamServer() {
    // stopping_ ends AcceptLoop within one 100 ms poll and ends each Stream loop at its next
    // picture. All threads are joined before the listener is closed.
    stopping_ = true;
    if (listener_ >= 0) {
        shutdown(listener_, SHUT_RDWR);
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    for (std::thread& client : clients_) {
        client.join();
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

bool TimedStreamServer::Start() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
        return false;
    }
    // The port in address was left at 0, so this reads back the port the kernel chose.
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

std::string TimedStreamServer::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<TimedStreamServer::Clock::time_point> TimedStreamServer::SentTimes() const {
    std::lock_guard guard(lock_);
    return sent_;
}

void TimedStreamServer::AcceptLoop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // A timed poll is used instead of a blocking accept, so stopping_ is checked at least
        // every 100 ms.
        if (poll(&waiting, 1, 100) <= 0) {
            continue;
        }
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        clients_.emplace_back([this, client] {
            Serve(client);
            close(client);
        });
    }
}

void TimedStreamServer::Serve(int client) {
    char request[4096];
    // Takes at most 4095 bytes from a single recv, leaving room for the zero that ends the string.
    // The request is matched by substring only.
    const ssize_t got = recv(client, request, sizeof request - 1, 0);
    if (got <= 0) {
        return;
    }
    request[got] = 0;
    const std::string line(request);
    if (line.find("action=stream") != std::string::npos) {
        Stream(client);
        return;
    }
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    const std::string body = "{\"support_resolutions\":[\"" + size + "\"],\"resolution\":\"" +
                             size + "\",\"wifissid\":\"BENCH\",\"password\":\"12345678\"," +
                             "\"stream_type\":\"MJPEG\",\"fps\":" + std::to_string(fps_) +
                             ",\"device_name\":\"bench\",\"version\":\"1\"}";
    SendText(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

void TimedStreamServer::Stream(int client) {
    if (!SendText(client,
                  "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n"
                  "Connection: close\r\n\r\n")) {
        return;
    }
    // At 30 fps this is 33333 µs.
    const auto period = std::chrono::microseconds(1'000'000 / fps_);
    auto next = Clock::now();
    for (size_t n = 0; !stopping_; ++n) {
        const std::vector<uint8_t>& picture = pictures_[n % pictures_.size()];
        const std::string head = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                 std::to_string(picture.size()) + "\r\n\r\n";
        if (!SendText(client, head) || !SendAll(client, picture.data(), picture.size())) {
            return;
        }
        {
            // The time is taken once the picture's last byte has been accepted and before the
            // closing CRLF. There is one entry per picture, counted over all connections.
            std::lock_guard guard(lock_);
            sent_.push_back(Clock::now());
        }
        if (!SendText(client, "\r\n")) {
            return;
        }
        // next moves by a fixed period rather than from now. A late picture therefore gets a
        // shorter sleep, and the average rate holds.
        next += period;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace orvx::bench
