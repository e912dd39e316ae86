// orvx-cli: command-line access to ORVX's recorder, WiFi and USB cameras and the running viewer.
//   orvx-cli --help
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_commands.h"
#include "cli_common.h"

#ifndef ORVX_VERSION
// Fallback when the build does not define the version, so --version always prints something.
#define ORVX_VERSION "0.0.0"
#endif

namespace orvx::cli {

// Scans every argument, so -h or --help anywhere after the command asks for that command's help.
bool WantsHelp(Args args) {
    for (const auto& a : args) {
        if (a == "-h" || a == "--help")
            return true;
    }
    return false;
}

namespace {

constexpr const char* kUsage =
    "usage: orvx-cli [--camera URL] COMMAND [ARGS...]\n"
    "\n"
    "Command-line access to ORVX: recordings, WiFi and USB inspection cameras, and the\n"
    "running viewer. Every command takes --help.\n"
    "\n"
    "Options:\n"
    "  --camera URL   address of a WiFi camera (default: $ORVX_CAMERA_URL, else the\n"
    "                 camera's fixed address http://192.168.1.1:8080)\n"
    "  --version      print the version and exit\n"
    "  -h, --help     print this help, or a command's help after the command\n"
    "\n"
    "Commands:\n";

// The sections come in the same order as the commands are dispatched in Main, each separated by a
// blank line.
void PrintHelp() {
    std::fputs(kUsage, stdout);
    std::fputs(kAviHelp, stdout);
    std::fputs("\n", stdout);
    std::fputs(kWifiHelp, stdout);
    std::fputs("\n", stdout);
    std::fputs(kUsbHelp, stdout);
    std::fputs("\n", stdout);
    std::fputs(kSendHelp, stdout);
    std::fputs("\n", stdout);
    std::fputs(kReportHelp, stdout);
}

// An empty ORVX_CAMERA_URL counts as unset, so the fixed address is used instead of an empty one.
std::string DefaultCameraUrl() {
    const char* env = std::getenv("ORVX_CAMERA_URL");
    if (env != nullptr && *env != '\0')
        return env;
    return "http://192.168.1.1:8080";
}

int Main(std::vector<std::string> args) {
    std::string cameraUrl = DefaultCameraUrl();
    size_t i = 0;
    // Global options come only before the command: the first argument not starting with '-' is the
    // command, and an unknown dash option before it ends with exit 2.
    while (i < args.size() && args[i].starts_with("-")) {
        if (args[i] == "--camera") {
            if (i + 1 >= args.size()) {
                std::fputs("orvx-cli: --camera needs a URL\n", stderr);
                return 2;
            }
            cameraUrl = args[i + 1];
            i += 2;
        } else if (args[i] == "--version") {
            std::printf("orvx-cli %s\n", ORVX_VERSION);
            return 0;
        } else if (args[i] == "-h" || args[i] == "--help") {
            PrintHelp();
            return 0;
        } else {
            std::fprintf(stderr, "orvx-cli: unknown option %s (try --help)\n", args[i].c_str());
            return 2;
        }
    }
    // Options alone with no command print the help but exit 2, since nothing was run.
    if (i >= args.size()) {
        PrintHelp();
        return 2;
    }
    const std::string command = args[i];
    // The arguments after the command; for "record --seconds 5" these are "--seconds" and "5".
    const Args rest(args.data() + i + 1, args.size() - i - 1);
    if (command == "help") {
        PrintHelp();
        return 0;
    }
    if (command == "avi")
        return RunAviCommand(rest);
    if (command == "usb")
        return RunUsbCommand(rest);
    if (command == "send")
        return RunSendCommand(rest);
    if (command == "report")
        return RunReportCommand(rest);
    // Only the WiFi commands receive cameraUrl; the others ignore --camera.
    if (IsWifiCommand(command))
        return RunWifiCommand(command, rest, cameraUrl);
    std::fprintf(stderr, "orvx-cli: unknown command %s (try --help)\n", command.c_str());
    return 2;
}

}  // namespace
}  // namespace orvx::cli

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int code = 1;
    // An exception escaping any command is reported on stderr and becomes exit 1, instead of
    // ending the process unreported.
    try {
        code = orvx::cli::Main(std::move(args));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvx-cli: %s\n", e.what());
        return 1;
    }
    // A command stopped by a signal ends by it, with its work finished and told.
    if (const int signalNumber = orvx::cli::SignalThatStoppedTheCommand(); signalNumber != 0) {
        // Raising a fatal signal skips the normal exit's flush of stdio buffers, so output still
        // held there would be lost without this.
        std::fflush(nullptr);
        // The default action is restored so that the raise ends the process by this signal, not
        // through any handler installed earlier.
        std::signal(signalNumber, SIG_DFL);
        std::raise(signalNumber);
    }
    return code;
}
