// Result codes of the USB capture engine: 0 success, 1 success with nothing (more) found or
// done, negative failure. The numbers are those of the capture framework the rest of the
// program was first written against; the names say what happened. Callers that only need
// success test `result == kUsbOk`.
#pragma once

#include <cstdint>

namespace orvx {

using UsbResult = int32_t;

inline constexpr UsbResult kUsbOk = 0;
// Success, but nothing (more) was found or done: the device list ran to its end, no device
// matched, a format matched only loosely, no snapshot was pending.
inline constexpr UsbResult kUsbNothingMore = 1;
// A GStreamer element could not be made (a plugin is missing).
inline constexpr UsbResult kUsbElementMissing = static_cast<int32_t>(0x80004002);
// A required input was missing: no frame buffer, no device bound to start.
inline constexpr UsbResult kUsbMissingInput = static_cast<int32_t>(0x80004003);
// The device monitor or the graph refused to start.
inline constexpr UsbResult kUsbFailed = static_cast<int32_t>(0x80004005);
// There is no graph to build into.
inline constexpr UsbResult kUsbNoGraph = static_cast<int32_t>(0x8000FFFF);
// No video source, or no such format.
inline constexpr UsbResult kUsbNotFound = static_cast<int32_t>(0x80040216);
// The graph's elements could not be linked (no common format).
inline constexpr UsbResult kUsbLinkFailed = static_cast<int32_t>(0x80040217);

constexpr bool UsbSucceeded(UsbResult result) {
    return result >= 0;
}

}  // namespace orvx
