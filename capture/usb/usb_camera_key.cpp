/*
 * Builds a camera's key from the V4L2 QUERYCAP answer of its video node. The node is opened
 * non-blocking for one query, which is retried when a signal interrupts it, and is closed before
 * the answer's fields are read. A failed open, a failed query or an empty bus_info gives the
 * devicePath fallback instead.
 */
#include "capture/usb/usb_camera_key.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvx {

namespace {

// A fixed-size, possibly unterminated text field of the driver's answer.
std::string FieldText(const __u8* field, size_t size) {
    const auto* text = reinterpret_cast<const char*>(field);
    // strnlen stops at size, so a field filled to its end without a terminator is still read
    // within its bounds.
    return std::string(text, strnlen(text, size));
}

}  // namespace

std::string UsbCameraKey(const std::string& devicePath) {
    const std::string fallback = "usb:" + devicePath;
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fallback;
    v4l2_capability capability{};
    int result = 0;
    do {
        result = ::ioctl(fd, VIDIOC_QUERYCAP, &capability);
    } while (result < 0 && errno == EINTR);
    ::close(fd);
    if (result < 0)
        return fallback;
    const std::string bus = FieldText(capability.bus_info, sizeof capability.bus_info);
    const std::string card = FieldText(capability.card, sizeof capability.card);
    if (bus.empty())
        return fallback;
    return "usb:" + bus + (card.empty() ? "" : ":" + card);
}

}  // namespace orvx
