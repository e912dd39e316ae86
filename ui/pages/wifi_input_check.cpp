/*
 * Checks the WiFi name and password the settings page sends: lengths in UTF-16 code units, plus
 * the characters allowed.
 */
#include "ui/pages/wifi_input_check.h"

#include <algorithm>

namespace orvx {

namespace {

constexpr size_t kWifiNameMinUnits = 4;
constexpr size_t kWifiNameMaxUnits = 10;
constexpr size_t kWifiPasswordUnits = 8;

}  // namespace

bool WifiNameLengthAcceptable(std::u16string_view name) {
    return name.size() >= kWifiNameMinUnits && name.size() <= kWifiNameMaxUnits;
}

bool WifiPasswordLengthAcceptable(std::u16string_view password) {
    return password.size() == kWifiPasswordUnits;
}

// Every unit must be below 0x80, so an accented or Chinese name of valid length fails.
bool IsValidWifiName(std::u16string_view name) {
    return WifiNameLengthAcceptable(name) &&
           std::all_of(name.begin(), name.end(), [](char16_t unit) { return unit < 0x80; });
}

// Only ASCII digits: 12345678 passes, 1234567a fails.
bool IsValidWifiPassword(std::u16string_view password) {
    return WifiPasswordLengthAcceptable(password) &&
           std::all_of(password.begin(), password.end(),
                       [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

}  // namespace orvx
