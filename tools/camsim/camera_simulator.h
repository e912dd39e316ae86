// CameraSimulator: a WiFi inspection camera on an HTTP server (cpp-httplib), for tests, the
// command-line tool and people without a camera.
//
//   orvx::camsim::SimulatorOptions options;
//   options.port = 0;                                    // any free port
//   orvx::camsim::CameraSimulator camera(options);
//   std::string error;
//   if (!camera.Start(&error)) { ...error... }
//   // camera.Url() == "http://127.0.0.1:PORT"
//
// It answers "/?action=getInfo", "/?action=setResolution&width_height=WxH",
// "/?action=wifiSet&wifissid=NAME%&password=PASSWORD" and "/?action=stream" (a
// multipart/x-mixed-replace response whose parts carry Content-Type image/jpeg and
// Content-Length, one live JPEG picture each, at the current resolution). Faults are options.
//
// Thread-safe: the server runs on its own threads; the accessors may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orvx::camsim {

struct SimulatorOptions {
    std::string bindAddress = "127.0.0.1";
    int port = 8080;  // 0: any free port (see CameraSimulator::Port)
    std::vector<std::string> resolutions = {"640x480", "1280x720"};
    std::string current = "640x480";
    int fps = 30;
    std::string streamType = "MJPEG";
    std::string deviceName = "ORVX-SIM";
    std::string version = "1.0.0";
    std::string wifiName = "ORVXCAM";
    std::string wifiPassword = "12345678";
    std::string logPath;  // every request line, raw, one per line; empty: no file

    // Faults. A negative count means "never".
    int64_t dropAfter = -1;      // after N pictures send half of the next one and close
    int64_t stallAfter = -1;     // after N pictures send nothing more and keep the connection
    size_t silentStreams = 0;    // the first N stream connections send no picture at all
    int64_t frames = -1;         // after N pictures end the stream cleanly
    size_t chunkBytes = 0;       // write granularity of the stream; 0: one write per part
    bool junk = false;           // bytes without start markers between pictures
    int status = 0;              // non-zero: every request is answered with this HTTP status
    bool noResolutions = false;  // getInfo lists no resolution
    bool unpaced = false;        // pictures as fast as possible instead of at fps
    int jpegQuality = 80;

    // For tests: raw reply bodies by action (e.g. "getInfo" -> "[1,2]"), and redirects by action
    // (302 to the given Location).
    std::map<std::string, std::string> cannedReplies;
    std::map<std::string, std::string> redirects;
    // Served pictures kept per stream connection for comparison (the first N of each).
    size_t keepServedPictures = 0;
};

class CameraSimulator {
public:
    explicit CameraSimulator(SimulatorOptions options);
    ~CameraSimulator();  // Stop
    CameraSimulator(const CameraSimulator&) = delete;
    CameraSimulator& operator=(const CameraSimulator&) = delete;

    // Binds and starts serving. false with *error set when the address cannot be bound.
    bool Start(std::string* error);
    // Ends every stream (also a stalled one) and the server; waits for the server thread.
    void Stop();

    int Port() const { return port_; }
    std::string Url() const;  // "http://ADDRESS:PORT"

    std::vector<std::string> RequestLines() const;  // "GET /?action=... HTTP/1.1", raw
    size_t StreamCount() const;                     // stream connections accepted so far
    // The pictures sent on stream connection `stream` (0 first), up to keepServedPictures.
    std::vector<std::vector<uint8_t>> ServedPictures(size_t stream) const;
    uint64_t PicturesServed() const { return picturesServed_.load(); }
    std::string CurrentResolution() const;
    std::string WifiName() const;
    std::string WifiPassword() const;

private:
    void HandleRequest(const httplib::Request& request, httplib::Response& response);
    void ServeInfo(httplib::Response& response);
    void ServeSetResolution(const httplib::Request& request, httplib::Response& response);
    void ServeWifiSet(const httplib::Request& request, httplib::Response& response);
    void ServeStream(httplib::Response& response);
    void LogRequestLine(const std::string& line);
    bool SizeOf(const std::string& resolution, int* width, int* height) const;

    const SimulatorOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<std::thread> serverThread_;
    int port_ = 0;

    mutable std::mutex mutex_;  // guards everything below
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::string current_;
    std::string wifiName_;
    std::string wifiPassword_;
    std::vector<std::string> requestLines_;
    std::vector<std::vector<std::vector<uint8_t>>> served_;  // per stream connection
    std::FILE* log_ = nullptr;

    std::atomic<uint64_t> picturesServed_{0};
};

}  // namespace orvx::camsim
