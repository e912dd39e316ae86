// The sysfs entries of the emulated cameras, written as real files under a folder of the
// process's own, laid out as the kernel lays them out for a uvcvideo camera on port 1-P:
//
//   sys/class/video4linux/videoN ->
//   ../../devices/pci0000:00/0000:00:14.0/usb1/1-P/1-P:1.0/video4linux/videoN
//   .../videoN/device -> ../../../1-P:1.0          (the USB interface; driver -> uvcvideo)
//   .../1-P/        idVendor idProduct [serial] devpath busnum devnum manufacturer product
//   .../1-P:1.0/input/inputM/   name phys capabilities/{ev,key} eventM/dev ("13:64+M")
//
// The preload answers /sys/class/video4linux/videoN... of its emulated nodes from this tree
// (SysfsPath), so realpath and std::filesystem give real files under it.
// Plain functions; made once when the emulator starts, before any other thread can use it.
#pragma once

#include <string>
#include <vector>

namespace orvx::v4l2cam {

struct SysfsCamera {
    int videoNumber = 0;    // N of /dev/videoN
    int port = 0;           // P of the USB port 1-P (as QUERYCAP's bus_info names it)
    int buttonNumber = 0;   // M of /dev/input/eventM
    std::string modelName;  // "hd1080"
    std::string card;       // the product name
};

// Writes the tree for cameras into a new folder under parent; the folder ("" when it cannot be
// made, said on standard error). The folder is removed when the process ends normally.
std::string WriteSysfsTree(const std::string& parent, const std::vector<SysfsCamera>& cameras);

// The USB port the emulator gives the camera at /dev/videoN (QUERYCAP's bus_info ends in it):
// N's last digit + 1, so cameras whose numbers end in the same digit would share a port (the
// scripts and tests number them one after the other).
int UsbPortOf(int videoNumber);

}  // namespace orvx::v4l2cam
