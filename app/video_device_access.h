// Tells a user whose USB cameras are invisible because of permissions what to do about it.
#pragma once

#include <functional>
#include <string>

namespace orvx {

// The one-line hint printed on standard error at start when video devices exist in devFolder
// ("/dev" normally) but none of them is readable; "" when there are none or one is readable.
// isReadable decides for one device path (access(R_OK | W_OK) by default). Any thread.
std::string VideoDeviceAccessHint(
    const std::string& devFolder = "/dev",
    const std::function<bool(const std::string& path)>& isReadable = {});

}  // namespace orvx
