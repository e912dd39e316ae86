// libFuzzer target: reading config.cfg. Any text must be read without ending the program; text
// that reads as settings must, written back by the settings writer, read again as the same
// values.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/password_protection.h"
#include "app/core/settings_file.h"

namespace {

orvx::PasswordProtector& Protector() {
    static orvx::PasswordProtector protector = [] {
        char folder[] = "/tmp/orvx-fuzz-settings-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            std::abort();
        return orvx::PasswordProtector(std::string(folder) + "/key");
    }();
    return protector;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto values = orvx::ParseSettingsText(text, Protector());
    if (!values)
        return 0;
    const std::string written = orvx::RenderSettingsText(*values, Protector());
    const auto again = orvx::ParseSettingsText(written, Protector());
    if (!again || !(*again == *values))
        std::abort();
    return 0;
}
