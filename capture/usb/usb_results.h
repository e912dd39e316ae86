// Result codes of the USB capture engine, numbered like the capture framework's result codes
// the rest of the program was written against: 0 success, 1 "done, nothing more", negative
// failure. Callers that only need success test `result == kUsbOk`.
#pragma once

#include <cstdint>

namespace orvx {

using UsbResult = int32_t;

inline constexpr UsbResult kUsbOk = 0;     // success
inline constexpr UsbResult kUsbFalse = 1;  // success, but nothing (more) found or done
inline constexpr UsbResult kUsbNoInterface = static_cast<int32_t>(0x80004002);    // no element
inline constexpr UsbResult kUsbPointer = static_cast<int32_t>(0x80004003);        // missing input
inline constexpr UsbResult kUsbFail = static_cast<int32_t>(0x80004005);           // general
inline constexpr UsbResult kUsbUnexpected = static_cast<int32_t>(0x8000FFFF);     // no graph
inline constexpr UsbResult kUsbNotFound = static_cast<int32_t>(0x80040216);       // no devices
inline constexpr UsbResult kUsbCannotConnect = static_cast<int32_t>(0x80040217);  // link failed

constexpr bool UsbSucceeded(UsbResult result) {
    return result >= 0;
}

}  // namespace orvx
