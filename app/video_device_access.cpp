/*
 * Collects the folder's entries named "video…" and returns a permission hint only when at least
 * one exists and none passes the readability test.
 */
#include "app/video_device_access.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace orvx {

namespace {

// A folder that cannot be opened leaves the list empty, so the hint is empty too; sorting makes
// the device named in the hint predictable.
std::vector<std::string> VideoDevices(const std::string& devFolder) {
    std::vector<std::string> devices;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(devFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("video"))
            devices.push_back(entry.path().string());
    }
    std::sort(devices.begin(), devices.end());
    return devices;
}

bool CanOpen(const std::string& path) {
    // A capture device is opened for reading and writing (format negotiation writes to it).
    return access(path.c_str(), R_OK | W_OK) == 0;
}

}  // namespace

std::string VideoDeviceAccessHint(const std::string& devFolder,
                                  const std::function<bool(const std::string&)>& isReadable) {
    const std::vector<std::string> devices = VideoDevices(devFolder);
    if (devices.empty())
        return {};
    // Both branches become the same std::function type, so a caller's test replaces the access
    // check entirely.
    const auto readable = isReadable ? isReadable : CanOpen;
    if (std::any_of(devices.begin(), devices.end(), readable))
        return {};
    // Example: with /dev/video0 and /dev/video1 both unreadable, the text holds "(/dev/video0,
    // ...)".
    return "orvx: no video device is readable (" + devices.front() +
           (devices.size() > 1 ? ", ..." : "") +
           "); to use USB cameras add your user to the \"video\" group "
           "(sudo adduser $USER video) and log in again";
}

}  // namespace orvx
