// orvx-cli command groups. Each group lives in its own file and owns its help text, so that
// `orvx-cli --help`, `orvx-cli GROUP --help` and the man page all print the same words.
//
// Every Run* function prints results on stdout, one clear line on stderr for an error, and
// returns the process exit code (0 success, 1 failure, 2 bad arguments). None throws.
#pragma once

#include <span>
#include <string>

namespace orvx::cli {

using Args = std::span<const std::string>;

// "avi pack|check|repair ...": the recorder's files.
int RunAviCommand(Args args);
extern const char* const kAviHelp;

// "probe", "info", "set-resolution", "set-wifi", "record", "snapshot": a WiFi camera at
// cameraUrl (for example "http://192.168.1.1:8080").
int RunWifiCommand(const std::string& command, Args args, const std::string& cameraUrl);
bool IsWifiCommand(const std::string& command);
extern const char* const kWifiHelp;

// "usb list|formats|record|snapshot|controls ...": USB cameras through the capture engine.
int RunUsbCommand(Args args);
extern const char* const kUsbHelp;
// "usb controls INDEX [NAME=VALUE...]" (cli_usb_controls.cpp).
int RunUsbControls(Args args);

// "send record-start|record-stop|zoom N|show": a message to the running viewer.
int RunSendCommand(Args args);
extern const char* const kSendHelp;

// "report --title T ... --out F.pdf FILE...": an inspection report of pictures and recordings.
int RunReportCommand(Args args);
extern const char* const kReportHelp;

// Shared by the groups: true when args holds "-h" or "--help".
bool WantsHelp(Args args);

}  // namespace orvx::cli
