// Capabilities of a USB video device, read from its caps: one per pixel format and frame size,
// in the order the device lists them. Pure functions; any thread.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <string>
#include <vector>

#include "base/video_format.h"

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

// One capability per pixel format and frame size, in the order the caps list them. fps is the
// default rate (the first one listed), maxFps the highest; bitCount the bits per pixel (24 for
// MJPG, 0 when unknown).
// Caps that offer ranges or lists (PipeWire, some drivers) are made discrete: a list of formats
// gives each format; two lists of widths and heights of one length give their pairs; then every
// common size (640x480, 1280x720, 1920x1080, 320x240, 800x600, 1024x768, 1280x960, 2560x1440,
// 3840x2160, 160x120, in this order) the width and height admit; the largest size they allow
// when none is common. A rate range gives one capability per usual rate inside it (30, 60, 50,
// 25, 24, 20, 15, 10, 5 fps, in this order), each with the highest of them as maxFps; a range
// holding none of them gives its top (its bottom when the top is beyond 240 fps).
// A structure without width or height gives nothing.
std::vector<UsbCapability> CapabilitiesFromCaps(const GstCaps* caps);

// A device's path: "device.path", else "api.v4l2.path" (cameras managed by PipeWire carry
// only the latter). "" when neither is there.
std::string PathFromProperties(const GstStructure* properties);
std::string DevicePathOf(GstDevice* device);

}  // namespace orvx
