// The records shared by the USB engine, the WiFi client and the user interface: one selectable
// format or resolution, one USB video device, and their ordered maps.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace orvx {

// One selectable format (USB) or resolution (WiFi).
struct VideoFormat {
    std::u16string subtype;  // USB: "YUY2", "MJPG", "YVYU", "UNKNOWN_0x%08x"; WiFi: stream type
    int32_t fps = 0;         // USB: default frame rate, truncated; WiFi: the camera's frame rate
    int32_t width = 0;
    int32_t height = 0;
    bool isCurrent = false;  // USB: the first capability listed; WiFi: the current resolution
    int32_t bitCount = 0;    // USB only
    int32_t maxFps = 0;      // USB only: the highest frame rate, truncated
    std::u16string version;  // WiFi only, from here down
    std::u16string wifiName;
    std::u16string wifiPassword;
    std::u16string deviceName;
};

// One USB video device.
struct CaptureDevice {
    std::u16string friendlyName;  // empty when it could not be read
    std::u16string devicePath;    // identifies the device across enumerations; may be empty
};

// Label -> format, ordered code unit by code unit (std::u16string's ordering). The first entry
// inserted under a label stays.
using FormatMap = std::map<std::u16string, VideoFormat>;

// Device index 0, 1, 2, ... in enumeration order -> device.
using DeviceMap = std::map<int32_t, CaptureDevice>;

// "%s-%d*%d-%dFPS" from subtype, width, height and fps, e.g. u"MJPG-1280*720-30FPS".
std::u16string UsbFormatLabel(const VideoFormat& format);

}  // namespace orvx
