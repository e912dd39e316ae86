// The rules for the WiFi name and password that the settings page sends to a camera. Pure
// functions on UTF-16 text; any thread may call them.
#pragma once

#include <string_view>

namespace orvx {

// A name of 4 to 10 UTF-16 code units, every one 7-bit ASCII (the camera takes the name as
// narrow bytes and only ASCII survives every code page).
bool IsValidWifiName(std::u16string_view name);

// A password of exactly 8 code units, each a decimal digit '0'-'9'.
bool IsValidWifiPassword(std::u16string_view password);

// The weaker checks made when an edit loses focus: the length only.
bool WifiNameLengthAcceptable(std::u16string_view name);
bool WifiPasswordLengthAcceptable(std::u16string_view password);

}  // namespace orvx
