// "orvx-cli send ...": one message to the running viewer through its message socket.
//   orvx-cli send zoom 2
#include <charconv>
#include <climits>
#include <cstdio>
#include <string>

#include "app/core/message_socket.h"
#include "base/window_messages.h"
#include "cli_commands.h"

namespace orvx::cli {

// Parses a send subcommand into one window message and its parameter, and hands it to
// SendMessageToViewer at the socket path MessageSocketPath gives. Each SendResult is mapped to a
// printed line and an exit status. Argument errors return 2 through BadArguments before any
// connection is tried. Every SendResult other than Delivered returns 1.
const char* const kSendHelp =
    "Running viewer (same user only):\n"
    "  send record-start               start a recording, as the record box does\n"
    "  send record-stop                stop the recording\n"
    "  send zoom N                     set the WiFi picture's zoom step (0 = none, up to\n"
    "                                  2147483647; each step crops 24 pixels)\n"
    "  send show                       show, restore and activate the main window\n"
    "  Exit status 1 when no viewer runs, the viewer refuses the message, or it cannot\n"
    "  carry it out (no camera, the recording cannot start); the reason is printed.\n";

namespace {

// Every argument error ends here: the reason goes to standard error with a hint, and the caller
// returns the 2 this gives.
int BadArguments(const std::string& text) {
    std::fprintf(stderr, "orvx-cli: %s (try orvx-cli send --help)\n", text.c_str());
    return 2;
}

// Accepts only plain decimal digits. from_chars into an unsigned type rejects "-1" and "+1", and
// trailing text such as "3x" fails the end check. "2147483648" fails the INT32_MAX bound, while
// "2147483647" passes.
bool ParseZoom(const std::string& text, uint32_t* zoom) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        value > INT32_MAX) {
        return false;
    }
    *zoom = static_cast<uint32_t>(value);
    return true;
}

// "start the recording" for "record-start": what the viewer was asked to do, in words.
std::string Doing(const std::string& what) {
    if (what == "record-start")
        return "start the recording";
    if (what == "record-stop")
        return "stop the recording";
    if (what == "show")
        return "show its window";
    return "set the zoom";
}

}  // namespace

int RunSendCommand(Args args) {
    if (WantsHelp(args)) {
        std::fputs(kSendHelp, stdout);
        return 0;
    }
    if (args.empty())
        return BadArguments("send needs record-start, record-stop, zoom N or show");
    const std::string& what = args[0];
    uint32_t message = 0;
    uint32_t wParam = 0;
    // Only zoom carries a value; record-start, record-stop and show take exactly one argument, and
    // an unknown word returns below before this count is used.
    const size_t expected = what == "zoom" ? 2 : 1;
    if (what == "record-start") {
        message = WM_RECORD_START;
    } else if (what == "record-stop") {
        message = WM_RECORD_STOP;
    } else if (what == "show") {
        message = WM_SHOW_MAIN;
    } else if (what == "zoom") {
        message = WM_SET_ZOOM;
        // Checked here rather than by the count below, so "zoom" alone reports the missing step,
        // while "zoom 2 3" parses and then fails the count check.
        if (args.size() < 2 || !ParseZoom(args[1], &wParam)) {
            return BadArguments("zoom needs a step from 0 to 2147483647");
        }
    } else {
        return BadArguments("unknown message " + what);
    }
    if (args.size() != expected)
        return BadArguments(what + " takes no further arguments");

    const std::string path = MessageSocketPath();
    std::string error;
    // wParam stays 0 for every message but zoom; error is printed only for the NotDone and Failed
    // results.
    switch (SendMessageToViewer(message, wParam, &error, path)) {
        case SendResult::Delivered:
            std::printf("sent %s to the viewer\n", what.c_str());
            return 0;
        case SendResult::NoViewer:
            // An empty path is reported in words rather than printed as an empty name.
            std::fprintf(stderr, "orvx-cli: no ORVX viewer is running (nothing listens at %s)\n",
                         path.empty() ? "the message socket" : path.c_str());
            return 1;
        case SendResult::NotDone:
            std::fprintf(stderr, "orvx-cli: the viewer could not %s: %s\n", Doing(what).c_str(),
                         error.c_str());
            return 1;
        case SendResult::Refused:
            std::fprintf(stderr, "orvx-cli: the viewer refused %s\n", what.c_str());
            return 1;
        case SendResult::Failed:
            std::fprintf(stderr, "orvx-cli: cannot reach the viewer: %s\n", error.c_str());
            return 1;
    }
    // Reached for a SendResult value the switch does not list, which counts as a failure.
    return 1;
}

}  // namespace orvx::cli
