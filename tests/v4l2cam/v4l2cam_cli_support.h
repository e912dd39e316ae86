// Running the built orvx-cli from the emulated cameras' tests (it inherits the emulator through
// the test program's environment), and finding what it wrote.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/media/media_test_support.h"

namespace orvx::testing {

inline test::ProgramResult Cli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli");
    return test::RunProgram(arguments);
}

// The files in folder whose name ends in extension (".avi"), in no particular order.
inline std::vector<std::string> FilesWith(const std::string& folder, const std::string& extension) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == extension)
            files.push_back(entry.path().string());
    }
    return files;
}

}  // namespace orvx::testing
