// orvx-camsim: a simulated WiFi inspection camera on loopback.
//   orvx-camsim --port 0 --resolutions 640x480,1280x720 --current 1280x720
// Prints "listening on http://127.0.0.1:PORT" first; ends cleanly on SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/camsim/camera_simulator.h"

namespace {

constexpr char kHelp[] =
    "usage: orvx-camsim [OPTIONS]\n"
    "\n"
    "A simulated WiFi inspection camera: getInfo, setResolution, wifiSet and an MJPEG stream\n"
    "of live pictures (moving pattern and frame number).\n"
    "\n"
    "  --port N            port (default 8080; 0 picks a free one)\n"
    "  --bind ADDRESS      address to listen on (default 127.0.0.1)\n"
    "  --resolutions LIST  offered sizes, comma separated (default 640x480,1280x720)\n"
    "  --current WxH       size in use (default 640x480)\n"
    "  --fps N             frames per second reported and sent (default 30)\n"
    "  --stream-type TEXT  stream type reported (default MJPEG)\n"
    "  --device-name TEXT  --version TEXT  --wifi-name TEXT  --wifi-password TEXT\n"
    "  --log FILE          append every request line, as received\n"
    "  --quality N         JPEG quality (default 80)\n"
    "Faults:\n"
    "  --drop-after N      after N pictures send half a picture and close the stream\n"
    "  --stall-after N     after N pictures go silent, keeping the connection\n"
    "  --frames N          end the stream after N pictures\n"
    "  --chunk BYTES       write the stream in pieces of BYTES (1: single bytes)\n"
    "  --junk              bytes without start markers between pictures\n"
    "  --status CODE       answer every request with this HTTP status\n"
    "  --no-resolutions    getInfo lists no resolution\n"
    "  --unpaced           send pictures as fast as possible\n"
    "  -h, --help          this help\n";

// Splits at commas and drops empty items, so "640x480,,1280x720," gives two sizes and "" gives
// none; when no comma is left, find returns npos and substr takes the rest of the text.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return items;
}

// Accepts only a whole decimal text: "12" passes, while "12x" and "" fail. strtoll clamps an
// out-of-range number to its limit while still reaching the end of the text, so such a value
// passes here and is caught by the caller's range check.
bool ParseNumber(const std::string& text, long long* value) {
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end != nullptr && *end == '\0';
}

// 0 to go on, else the exit code.
int ParseOptions(int argc, char** argv, orvx::camsim::SimulatorOptions* options) {
    // Flags without a value are handled first, and every other argument takes the next one as its
    // value, even an unknown name. So "--foo bar" reports an unknown option, while a trailing
    // "--foo" reports a missing value.
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "-h" || name == "--help") {
            std::fputs(kHelp, stdout);
            // Help returns -1, which main turns into exit code 0.
            return -1;
        }
        auto flag = [&](const char* wanted) { return name == wanted; };
        if (flag("--junk")) {
            options->junk = true;
            continue;
        }
        if (flag("--no-resolutions")) {
            options->noResolutions = true;
            continue;
        }
        if (flag("--unpaced")) {
            options->unpaced = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "orvx-camsim: %s needs a value (try --help)\n", name.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        long long number = 0;
        // The value is parsed once up front; needNumber then checks it against each option's own
        // range and prints the complaint itself.
        const bool numeric = ParseNumber(value, &number);
        auto needNumber = [&](long long low, long long high) {
            if (numeric && number >= low && number <= high)
                return true;
            std::fprintf(stderr, "orvx-camsim: bad value for %s: %s\n", name.c_str(),
                         value.c_str());
            return false;
        };
        if (flag("--port")) {
            if (!needNumber(0, 65535))
                return 2;
            options->port = static_cast<int>(number);
        } else if (flag("--bind")) {
            options->bindAddress = value;
        } else if (flag("--resolutions")) {
            // A later --resolutions replaces the earlier list rather than adding to it, and
            // --current is not checked against it.
            options->resolutions = SplitList(value);
        } else if (flag("--current")) {
            options->current = value;
        } else if (flag("--fps")) {
            if (!needNumber(1, 1000))
                return 2;
            options->fps = static_cast<int>(number);
        } else if (flag("--stream-type")) {
            options->streamType = value;
        } else if (flag("--device-name")) {
            options->deviceName = value;
        } else if (flag("--version")) {
            options->version = value;
        } else if (flag("--wifi-name")) {
            options->wifiName = value;
        } else if (flag("--wifi-password")) {
            options->wifiPassword = value;
        } else if (flag("--log")) {
            options->logPath = value;
        } else if (flag("--quality")) {
            if (!needNumber(1, 100))
                return 2;
            options->jpegQuality = static_cast<int>(number);
        } else if (flag("--drop-after")) {
            if (!needNumber(0, 1LL << 40))
                return 2;
            options->dropAfter = number;
        } else if (flag("--stall-after")) {
            if (!needNumber(0, 1LL << 40))
                return 2;
            options->stallAfter = number;
        } else if (flag("--frames")) {
            if (!needNumber(0, 1LL << 40))
                return 2;
            options->frames = number;
        } else if (flag("--chunk")) {
            // The range starts at 1 because 0 is the simulator's default of one write per part.
            if (!needNumber(1, 1 << 30))
                return 2;
            options->chunkBytes = static_cast<size_t>(number);
        } else if (flag("--status")) {
            if (!needNumber(100, 599))
                return 2;
            options->status = static_cast<int>(number);
        } else {
            std::fprintf(stderr, "orvx-camsim: unknown option %s (try --help)\n", name.c_str());
            return 2;
        }
    }
    return 0;
}

}  // namespace

// Parses the options, starts the simulator, prints its URL and blocks in sigwait until SIGTERM or
// SIGINT, then stops the simulator so streams end and the log is closed.
int main(int argc, char** argv) {
    orvx::camsim::SimulatorOptions options;
    if (const int code = ParseOptions(argc, argv, &options); code != 0)
        return code < 0 ? 0 : code;

    // Block the ending signals in every thread; the main thread takes them with sigwait.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    // The mask is set before Start because new threads inherit it; otherwise a server thread could
    // take the signal with its default action and end the process without Stop.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    // Ignoring SIGPIPE makes a write to a closed stream connection fail with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    orvx::camsim::CameraSimulator camera(options);
    std::string error;
    if (!camera.Start(&error)) {
        std::fprintf(stderr, "orvx-camsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s\n", camera.Url().c_str());
    // Flushed at once because stdout to a pipe is fully buffered, and a reader waits for this line
    // to learn the port.
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    // Stop also ends stalled and silent streams, which would otherwise keep server threads
    // waiting.
    camera.Stop();
    return 0;
}
