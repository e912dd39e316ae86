// libFuzzer target: any config.cfg text must neither crash nor throw (jsoncpp throws for deep
// nesting). Text that reads as settings, written back, must read again as the same values:
// the file every start leaves behind.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // No key file: a protected password reads as "" and nothing is sealed, so no file is
    // touched.
    static orvx::PasswordProtector protector{std::string()};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto values = orvx::ParseSettingsText(text, protector);
    if (!values)
        return 0;
    if (values->language != 0 && values->language != 1)
        __builtin_trap();
    orvx::SettingsValues expected = *values;
    expected.wifiPassword.clear();  // without a key it is stored empty, never in clear
    const auto again =
        orvx::ParseSettingsText(orvx::RenderSettingsText(*values, protector), protector);
    if (!again || !(*again == expected))
        __builtin_trap();
    return 0;
}
