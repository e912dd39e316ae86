// Placeholder until the avi commands are built.
#include <cstdio>

#include "cli_commands.h"

namespace orvx::cli {

const char* const kAviHelp = "  avi pack|check|repair   (not available yet)\n";

int RunAviCommand(Args /*args*/) {
    std::fputs("orvx-cli: avi commands are not available yet\n", stderr);
    return 1;
}

}  // namespace orvx::cli
