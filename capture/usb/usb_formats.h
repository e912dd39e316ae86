// Capabilities of a USB video device, read from its caps: one per pixel format and frame size,
// in the order the device lists them. Pure functions; any thread.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/media/video_format.h"

namespace orvx {

struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;

struct UsbCapability {
    VideoFormat format;  // texts except subtype empty; isCurrent false
    CapsPtr caps;        // fixed caps selecting this capability at its default frame rate
};

// "YUY2" for YUY2 (YUYV), "MJPG" for image/jpeg, "YVYU" for YVYU, otherwise
// "UNKNOWN_0x%08x" of the format's FOURCC as a little-endian 32-bit value (a format without a
// FOURCC uses the first four characters of its name, padded with spaces).
std::u16string SubtypeName(const GstStructure* structure);

// Whole frames per second, truncated: 30000/1001 gives 29. A zero rate or denominator gives 0.
int32_t FramesPerSecond(int32_t numerator, int32_t denominator);

// Structures without a fixed width and height are skipped (their numbers would be arbitrary).
// fps is the default rate (the first one listed, the highest of a range), maxFps the highest;
// bitCount the bits per pixel (24 for MJPG, 0 when unknown).
std::vector<UsbCapability> CapabilitiesFromCaps(const GstCaps* caps);

// A device's path: "device.path", else "api.v4l2.path" (cameras managed by PipeWire carry
// only the latter). "" when neither is there.
std::string PathFromProperties(const GstStructure* properties);
std::string DevicePathOf(GstDevice* device);

}  // namespace orvx
