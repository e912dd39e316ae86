// The key a USB camera is remembered by: the same camera gives the same key after a replug, a
// restart or on another port when it has a serial number, never the /dev/videoN number, which
// changes on replug.
//
//   "usb:0c45:6366:serial=SN0042"      vendor, product and the camera's serial number
//   "usb:0c45:6366:port=1-2"           vendor, product and the USB port path (no serial)
//   "usb:usb-0000:00:14.0-2:HD Camera" QUERYCAP's bus_info and card, when sysfs says nothing
//
// The sysfs way follows the node's device link (/sys/class/video4linux/videoN/device, the USB
// interface folder) up to the USB device folder, which holds idVendor, idProduct, serial and
// whose name is the port path. Plain functions, any thread; no state.
#pragma once

#include <string>

namespace orvx {

struct UsbCameraIdentity {
    std::string key;          // as above; "" when the camera could not be identified
    std::string vendorId;     // "0c45", "" when unknown
    std::string productId;    // "6366", "" when unknown
    std::string serial;       // "" when the camera has none
    std::string portPath;     // "1-2", "" when unknown
    std::string description;  // for people: "0c45:6366 serial SN0042", "port 1-2", bus_info
};

// The identity of the camera at devicePath ("/dev/video2"): from sysfs under sysfsRoot
// ("/sys"; tests pass a tree of their own), else from the node's QUERYCAP answer. An empty key
// when neither answers (the node cannot be opened); *error then says why.
UsbCameraIdentity IdentifyUsbCamera(const std::string& devicePath, std::string* error = nullptr,
                                    const std::string& sysfsRoot = "/sys");

// The sysfs part alone: the identity from the USB device folder above the interface that
// /sys/class/video4linux/<nodeName>/device leads to, or an empty key when there is none.
UsbCameraIdentity IdentityFromSysfs(const std::string& sysfsRoot, const std::string& nodeName);

// The QUERYCAP part alone: "usb:" + bus_info + ":" + card.
UsbCameraIdentity IdentityFromCapability(const std::string& busInfo, const std::string& card);

}  // namespace orvx
