// The format a V4L2 camera holds now (VIDIOC_G_FMT and VIDIOC_G_PARM on its node): the one it
// streams in when nobody asks for another. For a camera just plugged in that is the default its
// descriptors name (for most 1080p cameras MJPG at full size), for one used before, the last
// format set. GStreamer lists a camera's raw formats first, which for such a camera would start
// the picture at 5 frames a second.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "capture/usb/usb_formats.h"

namespace orvx {

struct CurrentCameraFormat {
    std::u16string subtype;  // as SubtypeName names it: "MJPG", "YUY2", "UNKNOWN_0x3231564e"
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;  // whole frames a second, truncated; 0 when the camera does not say
};

// Reads it from the node at devicePath (a "/dev/..." character device; nothing else is
// opened). nullopt when the node cannot be opened or does not answer. Opening the node does
// not disturb another program that streams from it. Any thread.
std::optional<CurrentCameraFormat> ReadCurrentCameraFormat(const std::string& devicePath);

// The index of the capability in the current format: same subtype and size, the same rate
// where one is listed at it, else the first at that size. 0 when none matches or there is no
// current format (the first capability, as GStreamer lists them).
size_t CurrentCapabilityIndex(const std::vector<UsbCapability>& capabilities,
                              const std::optional<CurrentCameraFormat>& current);

}  // namespace orvx
