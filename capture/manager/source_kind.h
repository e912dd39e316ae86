// Which camera the viewer drives: the camera manager's sourceKind, the main window's view of it
// and the connection watcher's reads all use this one type. The values are the ones the
// program has always stored (0 none, 1 USB, 2 WiFi).
#pragma once

#include <cstdint>

namespace orvx {

enum class SourceKind : int32_t { None = 0, Usb = 1, Wifi = 2 };

}  // namespace orvx
