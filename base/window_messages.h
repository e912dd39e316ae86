// The program's window messages and their numeric values. Other processes send the four that
// the main window accepts from outside (record start and stop, zoom, show) by number, so these
// values must never change.
#pragma once

#include <cstdint>

#include "base/system_messages.h"

namespace orvx {

inline constexpr uint32_t WM_SWITCH_PAGE = WM_USER + 100;    // wParam page 0-3
inline constexpr uint32_t WM_FORMATS_READY = WM_USER + 101;  // wParam: const FormatMap*
inline constexpr uint32_t WM_CAMERA_CONNECTED = WM_USER + 102;
inline constexpr uint32_t WM_USB_LOST = WM_USER + 103;
inline constexpr uint32_t WM_WIFI_LOST = WM_USER + 104;
inline constexpr uint32_t WM_APPLY_WIFI = WM_USER + 105;
inline constexpr uint32_t WM_WIFI_FRAME = WM_USER + 106;  // wParam: data, lParam: length
inline constexpr uint32_t WM_RECORD_START = WM_USER + 107;
inline constexpr uint32_t WM_RECORD_STOP = WM_USER + 108;
inline constexpr uint32_t WM_SET_ZOOM = WM_USER + 110;         // wParam: zoom step
inline constexpr uint32_t WM_InitLoad_OK = WM_USER + 111;      // to the loading window
inline constexpr uint32_t WM_REFRESH_DEVICES = WM_USER + 112;  // to an open picker
inline constexpr uint32_t WM_SHOW_MAIN = WM_USER + 128;
inline constexpr uint32_t WM_GRAPH_EVENT = WM_APP + 100;
// A video source appeared (the value of the Windows device-change message).
inline constexpr uint32_t kUsbDeviceArrival = 0x0219;

// The only messages the main window takes from other processes.
constexpr bool IsAcceptedFromOtherProcesses(uint32_t message) {
    return message == WM_RECORD_START || message == WM_RECORD_STOP || message == WM_SET_ZOOM ||
           message == WM_SHOW_MAIN;
}

}  // namespace orvx
