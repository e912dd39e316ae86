/*
 * Serves a simulated camera over cpp-httplib. Start binds a port, runs the listener on its own
 * thread and waits until it is up. Every GET goes to HandleRequest, which logs the request line,
 * applies the status, redirect and canned-reply options and then dispatches on the action
 * parameter. Resolution and WiFi settings live under mutex_ so requests and accessors share them,
 * and each stream connection gets a slot in served_ for kept pictures. A stream is a content
 * provider that paces, makes and sends one JPEG part per call; Stop sets stopped_ and wakes every
 * waiting provider before stopping the server and joining its thread.
 */
#include "tools/camsim/camera_simulator.h"

#include <httplib.h>
#include <json/writer.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "tools/camsim/picture_maker.h"

namespace orvx::camsim {

namespace {

constexpr char kBoundary[] = "boundarydonotcross";
// Between pictures when --junk is on: lone 0xFF bytes and end markers, but no start marker.
constexpr char kJunk[] = "\xFF\xD9junk\xFF\x00\xFF\xFF\xD9 between\xFF pictures\r\n";

// Turns each "%" followed by two hex digits into that byte and copies everything else unchanged,
// so "a%20b" becomes "a b" while a lone "%" or "%g1" stays as written; the bound check keeps a "%"
// in the last two places from reading past the end.
std::string PercentDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ResultReply(int result) {
    return "{\"result\":" + std::to_string(result) + "}";
}

// Waits until `deadline` or until the simulator stops; true when it stops.
bool WaitStopping(std::mutex& mutex, std::condition_variable& stopping, const bool& stopped,
                  std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    // The predicate sends a wakeup that comes before stopped_ is set back to waiting, and a Stop
    // that came before the call makes it return true at once.
    return stopping.wait_until(lock, deadline, [&] { return stopped; });
}

}  // namespace

// The resolution and WiFi credentials are copied out of the const options into fields that
// setResolution and wifiSet change later.
CameraSimulator::CameraSimulator(SimulatorOptions options)
    : options_(std::move(options)),
      current_(options_.current),
      wifiName_(options_.wifiName),
      wifiPassword_(options_.wifiPassword) {}

CameraSimulator::~CameraSimulator() {
    Stop();
}

bool CameraSimulator::Start(std::string* error) {
    // The log opens before the server, so no request line can arrive before it; an open failure
    // returns before anything listens.
    if (!options_.logPath.empty()) {
        log_ = std::fopen(options_.logPath.c_str(), "a");
        if (log_ == nullptr) {
            *error = "cannot open log " + options_.logPath;
            return false;
        }
    }
    server_ = std::make_unique<httplib::Server>();
    // Small stream writes (--chunk) must leave at once, not wait for the peer's delayed ACK.
    server_->set_tcp_nodelay(true);
    // One request per connection, as camera firmware does: a stream's body ends only when the
    // connection closes, so the server must not hold it open for a next request.
    server_->set_keep_alive_max_count(1);
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        HandleRequest(request, response);
    });
    // Port 0 asks the library for any free port and yields the one chosen; a fixed port is kept on
    // success and becomes -1 on failure, so both paths end in the same check below.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.bindAddress);
    } else {
        port_ = server_->bind_to_port(options_.bindAddress, options_.port) ? options_.port : -1;
    }
    if (port_ <= 0) {
        *error = "cannot listen on " + options_.bindAddress + ":" + std::to_string(options_.port);
        server_.reset();
        return false;
    }
    // listenEnded is held by a shared_ptr that the thread also owns, so the flag outlives this
    // call; it lets the wait below end if listen_after_bind returns without ever running.
    auto listenEnded = std::make_shared<std::atomic<bool>>(false);
    serverThread_ = std::make_unique<std::thread>([this, listenEnded] {
        server_->listen_after_bind();
        listenEnded->store(true);
    });
    // A stop() before the server runs would be lost and leave it listening for ever.
    while (!server_->is_running() && !listenEnded->load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!server_->is_running()) {
        *error = "the server ended at once";
        Stop();
        return false;
    }
    return true;
}

// stopped_ is set under the lock before notify_all, so a provider in WaitStopping cannot miss it;
// those providers then return false and release their connections, which lets server_->stop() and
// the join finish even with a stalled stream open. A second call, as from the destructor after a
// failed Start, finds the server and thread already reset.
void CameraSimulator::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    if (server_)
        server_->stop();
    if (serverThread_ && serverThread_->joinable())
        serverThread_->join();
    serverThread_.reset();
    server_.reset();
    // The log is closed under the lock because LogRequestLine writes to it under the same lock.
    std::lock_guard lock(mutex_);
    if (log_ != nullptr) {
        std::fclose(log_);
        log_ = nullptr;
    }
}

std::string CameraSimulator::Url() const {
    return "http://" + options_.bindAddress + ":" + std::to_string(port_);
}

std::vector<std::string> CameraSimulator::RequestLines() const {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

size_t CameraSimulator::StreamCount() const {
    std::lock_guard lock(mutex_);
    return served_.size();
}

std::vector<std::vector<uint8_t>> CameraSimulator::ServedPictures(size_t stream) const {
    std::lock_guard lock(mutex_);
    // An index past the accepted connections gives an empty list rather than an error.
    return stream < served_.size() ? served_[stream] : std::vector<std::vector<uint8_t>>{};
}

std::string CameraSimulator::CurrentResolution() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::string CameraSimulator::WifiName() const {
    std::lock_guard lock(mutex_);
    return wifiName_;
}

std::string CameraSimulator::WifiPassword() const {
    std::lock_guard lock(mutex_);
    return wifiPassword_;
}

void CameraSimulator::LogRequestLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    requestLines_.push_back(line);
    if (log_ != nullptr) {
        std::fprintf(log_, "%s\n", line.c_str());
        std::fflush(log_);
    }
}

bool CameraSimulator::SizeOf(const std::string& resolution, int* width, int* height) const {
    // Accepts "WxH" with both sides from 1 to 8192, e.g. "1280x720" gives 1280 and 720, while
    // "0x0", "640" or "9000x10" fail; sscanf ignores text after the height, so "640x480p" passes.
    return std::sscanf(resolution.c_str(), "%dx%d", width, height) == 2 && *width > 0 &&
           *height > 0 && *width <= 8192 && *height <= 8192;
}

void CameraSimulator::HandleRequest(const httplib::Request& request, httplib::Response& response) {
    // The request line is logged before any other handling, so tests see every request, even ones
    // answered with the status option.
    LogRequestLine(request.method + " " + request.target + " " + request.version);
    const std::string action = request.get_param_value("action");
    // A non-zero status wins over redirects, canned replies and every action.
    if (options_.status != 0) {
        response.status = options_.status;
        response.set_content(
            "<html><body>error " + std::to_string(options_.status) + "</body></html>", "text/html");
        return;
    }
    if (const auto redirect = options_.redirects.find(action);
        redirect != options_.redirects.end()) {
        response.set_redirect(redirect->second);
        return;
    }
    if (const auto canned = options_.cannedReplies.find(action);
        canned != options_.cannedReplies.end()) {
        response.set_content(canned->second, "application/json");
        return;
    }
    // An unknown or missing action falls through to 404.
    if (action == "getInfo") {
        ServeInfo(response);
    } else if (action == "setResolution") {
        ServeSetResolution(request, response);
    } else if (action == "wifiSet") {
        ServeWifiSet(request, response);
    } else if (action == "stream") {
        ServeStream(response);
    } else {
        response.status = 404;
        response.set_content("unknown action", "text/plain");
    }
}

void CameraSimulator::ServeInfo(httplib::Response& response) {
    Json::Value info(Json::objectValue);
    info["support_resolutions"] = Json::Value(Json::arrayValue);
    // With noResolutions the reply still carries an empty support_resolutions array, not a missing
    // key.
    if (!options_.noResolutions) {
        for (const auto& resolution : options_.resolutions) {
            info["support_resolutions"].append(resolution);
        }
    }
    {
        std::lock_guard lock(mutex_);
        info["resolution"] = current_;
        info["wifissid"] = wifiName_;
        info["password"] = wifiPassword_;
    }
    info["stream_type"] = options_.streamType;
    info["fps"] = options_.fps;
    info["device_name"] = options_.deviceName;
    info["version"] = options_.version;
    Json::StreamWriterBuilder writer;
    // Empty indentation makes the writer put the whole object on one line.
    writer["indentation"] = "";
    response.set_content(Json::writeString(writer, info), "application/json");
}

void CameraSimulator::ServeSetResolution(const httplib::Request& request,
                                         httplib::Response& response) {
    // Only an exact match against an offered resolution changes current_ and answers result 0;
    // anything else, including a well-formed size not offered, answers 1 and leaves current_
    // unchanged.
    const std::string wanted = request.get_param_value("width_height");
    int result = 1;
    for (const auto& offered : options_.resolutions) {
        if (offered == wanted) {
            std::lock_guard lock(mutex_);
            current_ = wanted;
            result = 0;
        }
    }
    response.set_content(ResultReply(result), "application/json");
}

void CameraSimulator::ServeWifiSet(const httplib::Request& request, httplib::Response& response) {
    // The camera splits the raw query at "%&password=", exactly as its firmware does.
    constexpr char kNameKey[] = "wifissid=";
    constexpr char kSeparator[] = "%&password=";
    const std::string& target = request.target;
    // The split works on the raw target, before the library decodes parameters. For
    // "/?action=wifiSet&wifissid=Lab%20Cam%&password=abc" the name runs from after "wifissid=" up
    // to the separator and decodes to "Lab Cam", and the password is everything after the
    // separator, "abc", including any later parameters. A target without the name key, or without
    // the separator after it, answers result 1 and changes nothing.
    const size_t nameAt = target.find(kNameKey);
    const size_t separatorAt =
        nameAt == std::string::npos ? std::string::npos : target.find(kSeparator, nameAt);
    if (separatorAt == std::string::npos) {
        response.set_content(ResultReply(1), "application/json");
        return;
    }
    // sizeof counts the terminating zero, hence minus one to get the key length.
    const size_t nameStart = nameAt + sizeof kNameKey - 1;
    {
        std::lock_guard lock(mutex_);
        wifiName_ = PercentDecode(target.substr(nameStart, separatorAt - nameStart));
        wifiPassword_ = PercentDecode(target.substr(separatorAt + sizeof kSeparator - 1));
    }
    response.set_content(ResultReply(0), "application/json");
}

void CameraSimulator::ServeStream(httplib::Response& response) {
    // Taking the slot in served_ first fixes this connection's index, which decides whether it is
    // one of the silent streams and where its kept pictures go.
    size_t streamIndex = 0;
    {
        std::lock_guard lock(mutex_);
        streamIndex = served_.size();
        served_.emplace_back();
    }
    // The stream state lives in a shared_ptr because the provider lambda is called once per part
    // long after ServeStream has returned.
    struct Stream {
        PictureMaker maker;
        uint64_t pictures = 0;
        std::string part;
        // nextDue starts at now, so the first picture leaves without waiting.
        std::chrono::steady_clock::time_point nextDue = std::chrono::steady_clock::now();
        explicit Stream(int quality) : maker(quality) {}
    };
    auto stream = std::make_shared<Stream>(options_.jpegQuality);
    response.set_header("Cache-Control", "no-cache");
    response.set_content_provider(
        std::string("multipart/x-mixed-replace;boundary=") + kBoundary,
        [this, stream, streamIndex](size_t, httplib::DataSink& sink) -> bool {
            Stream& s = *stream;
            // Reaching the frames count ends the response cleanly with done; returning false, as
            // below, drops the connection instead.
            if (options_.frames >= 0 && static_cast<int64_t>(s.pictures) >= options_.frames) {
                sink.done();
                return true;
            }
            if ((options_.stallAfter >= 0 &&
                 static_cast<int64_t>(s.pictures) >= options_.stallAfter) ||
                streamIndex < options_.silentStreams) {
                // Keep the connection open and silent until the simulator stops.
                while (!WaitStopping(mutex_, stopping_, stopped_,
                                     std::chrono::steady_clock::now() + std::chrono::seconds(1))) {
                }
                // Returning false once stopped closes the connection without a further byte.
                return false;
            }
            if (!options_.unpaced) {
                if (WaitStopping(mutex_, stopping_, stopped_, s.nextDue))
                    return false;
                // At 30 fps nextDue advances by 33333 µs; each step is added to the previous due
                // time, not to now, so one late picture does not push the rest later. The max
                // keeps an fps of 0 from dividing by zero.
                s.nextDue += std::chrono::microseconds(1000000 / std::max(1, options_.fps));
            } else {
                std::lock_guard lock(mutex_);
                if (stopped_)
                    return false;
            }
            int width = 0;
            int height = 0;
            // The resolution is read again for every picture, so a setResolution during a stream
            // changes the size of the next part; an unparsable current size falls back to 640x480.
            if (!SizeOf(CurrentResolution(), &width, &height)) {
                width = 640;
                height = 480;
            }
            if (!s.maker.Make(s.pictures, width, height))
                return false;
            // Each part is the boundary line, headers with the exact JPEG length, a blank line,
            // the JPEG bytes and a closing CRLF.
            s.part.assign("--");
            s.part += kBoundary;
            s.part += "\r\nContent-Type: image/jpeg\r\nContent-Length: ";
            s.part += std::to_string(s.maker.size());
            s.part += "\r\n\r\n";
            s.part.append(reinterpret_cast<const char*>(s.maker.data()), s.maker.size());
            s.part += "\r\n";
            if (options_.junk)
                s.part.append(kJunk, sizeof kJunk - 1);
            {
                std::lock_guard lock(mutex_);
                auto& kept = served_[streamIndex];
                // Only the first keepServedPictures pictures of each connection are kept; with the
                // default 0, none are.
                if (kept.size() < options_.keepServedPictures) {
                    kept.emplace_back(s.maker.data(), s.maker.data() + s.maker.size());
                }
            }
            // With dropAfter 2, pictures 0 and 1 go out whole, and picture 2 sends half its part
            // before the connection closes.
            const bool dropNow =
                options_.dropAfter >= 0 && static_cast<int64_t>(s.pictures) >= options_.dropAfter;
            const size_t sendBytes = dropNow ? s.part.size() / 2 : s.part.size();
            // chunk 0 means one write of the whole part; with chunk 1000 and a 2500-byte part the
            // writes are 1000, 1000 and 500 bytes.
            const size_t chunk = options_.chunkBytes == 0 ? sendBytes : options_.chunkBytes;
            for (size_t offset = 0; offset < sendBytes; offset += chunk) {
                if (!sink.write(s.part.data() + offset, std::min(chunk, sendBytes - offset))) {
                    return false;
                }
            }
            if (dropNow)
                return false;
            // A picture is counted only after its whole part went out, so a dropped picture is not
            // counted.
            ++s.pictures;
            picturesServed_.fetch_add(1);
            return true;
        });
}

}  // namespace orvx::camsim
