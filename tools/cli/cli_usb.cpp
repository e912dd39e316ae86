// Placeholder until the usb commands are built.
#include <cstdio>

#include "cli_commands.h"

namespace orvx::cli {

const char* const kUsbHelp = "  usb list|formats|record|snapshot   (not available yet)\n";

int RunUsbCommand(Args /*args*/) {
    std::fputs("orvx-cli: usb commands are not available yet\n", stderr);
    return 1;
}

}  // namespace orvx::cli
