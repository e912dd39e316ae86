// The key a USB camera is remembered by (its picture's orientation, for one): the same camera
// gives the same key after a replug or a restart, whatever /dev/videoN it gets.
//
//   std::string key = UsbCameraKey("/dev/video0");   // "usb:usb-0000:00:14.0-2:HD Camera"
//
// Any thread; opens the node for one query (allowed while another descriptor streams).
#pragma once

#include <string>

namespace orvx {

// "usb:" + the node's QUERYCAP bus_info + ":" + its card name. A node that cannot be opened or
// queried (a GStreamer test camera, a camera gone) gives "usb:" + devicePath, which at least
// tells cameras apart while they stay plugged in.
std::string UsbCameraKey(const std::string& devicePath);

}  // namespace orvx
