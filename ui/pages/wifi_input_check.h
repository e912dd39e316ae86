// The settings page's checks of the WiFi name and password. The full rules (sent to the camera
// only when both hold) live with the camera client in wifi/wifi_credentials_check.h; the page
// adds the weaker length-only checks it makes when an edit loses focus. Pure; any thread.
#pragma once

#include <string_view>

#include "wifi/wifi_credentials_check.h"

namespace orvx {

// 4 to 10 code units, whatever they are.
constexpr bool WifiNameLengthAcceptable(std::u16string_view name) {
    return name.size() >= kWifiNameMinUnits && name.size() <= kWifiNameMaxUnits;
}

// Exactly 8 code units, whatever they are.
constexpr bool WifiPasswordLengthAcceptable(std::u16string_view password) {
    return password.size() == kWifiPasswordUnits;
}

}  // namespace orvx
