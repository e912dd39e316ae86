// Placeholder until the send commands are built.
#include <cstdio>

#include "cli_commands.h"

namespace orvx::cli {

const char* const kSendHelp = "  send record-start|record-stop|zoom N|show   (not available yet)\n";

int RunSendCommand(Args /*args*/) {
    std::fputs("orvx-cli: send commands are not available yet\n", stderr);
    return 1;
}

}  // namespace orvx::cli
