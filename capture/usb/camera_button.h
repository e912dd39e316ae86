// The snapshot button on a USB camera's cable or handle. uvcvideo reports it as KEY_CAMERA on
// an input device that it makes under the same USB interface as the video node:
//   /sys/class/video4linux/videoN/device -> .../1-2/1-2:1.0
//   .../1-2:1.0/input/inputK/capabilities/key   (a bitmap with KEY_CAMERA, 212)
//   .../1-2:1.0/input/inputK/eventM             -> the node /dev/input/eventM
// Plain functions, no state: any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvx {

// The event node of the camera button of the video node videoNode ("/dev/video2", or a link
// to it such as /dev/v4l/by-id/...), found through sysRoot ("/sys"); the node's folder is
// devRoot + "/input". nullopt when the camera has no button or its entries cannot be read.
std::optional<std::string> FindCameraButton(const std::string& videoNode,
                                            const std::string& sysRoot = "/sys",
                                            const std::string& devRoot = "/dev");

// True when the kernel's capability bitmap text (capabilities/key: hexadecimal words of the
// machine's long, the highest first, separated by spaces) has the bit of code set.
bool KeyBitmapHas(std::string_view bitmap, int code);

// What a read of the button's node brought.
struct ButtonReadResult {
    int presses = 0;    // KEY_CAMERA went down this many times
    bool gone = false;  // the node reports the camera pulled (ENODEV) or an error
    int error = 0;      // errno of that error; 0 when gone is false
};

// Reads every event waiting on fd (a non-blocking evdev descriptor) and counts the presses of
// the camera key. Never blocks.
ButtonReadResult ReadButtonPresses(int fd);

// The one-line hint that says how to get access to a button node that could not be opened
// (error EACCES or EPERM), naming the node.
std::string ButtonAccessHint(const std::string& node);

}  // namespace orvx
