// The settings page's rules for a camera's new WiFi name and password. Pure; any thread.
#pragma once

#include <algorithm>
#include <string_view>

namespace orvx {

inline constexpr size_t kWifiNameMinUnits = 4;
inline constexpr size_t kWifiNameMaxUnits = 10;
inline constexpr size_t kWifiPasswordUnits = 8;

// 4 to 10 UTF-16 code units, every one 7-bit ASCII.
inline bool IsValidWifiName(std::u16string_view name) {
    return name.size() >= kWifiNameMinUnits && name.size() <= kWifiNameMaxUnits &&
           std::all_of(name.begin(), name.end(), [](char16_t unit) { return unit < 0x80; });
}

// Exactly 8 code units, every one a decimal digit '0' to '9'.
inline bool IsValidWifiPassword(std::u16string_view password) {
    return password.size() == kWifiPasswordUnits &&
           std::all_of(password.begin(), password.end(),
                       [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
}

}  // namespace orvx
