// Placeholder until the WiFi commands are built.
#include <cstdio>

#include "cli_commands.h"

namespace orvx::cli {

const char* const kWifiHelp =
    "  probe|info|set-resolution|set-wifi|record|snapshot   (not available yet)\n";

bool IsWifiCommand(const std::string& command) {
    return command == "probe" || command == "info" || command == "set-resolution" ||
           command == "set-wifi" || command == "record" || command == "snapshot";
}

int RunWifiCommand(const std::string& /*command*/, Args /*args*/, const std::string& /*url*/) {
    std::fputs("orvx-cli: WiFi commands are not available yet\n", stderr);
    return 1;
}

}  // namespace orvx::cli
