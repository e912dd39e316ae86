/*
 * Asks a V4L2 capture node which format it holds now and maps that onto the capability list:
 * ReadCurrentCameraFormat opens the node and reads its size, pixel format and frame interval, and
 * CurrentCapabilityIndex picks the listed capability that matches.
 */
#include "capture/usb/usb_current_format.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "base/text.h"

namespace orvx {
namespace {

// Repeats the ioctl while a signal interrupts it; any other result, including other errors, is
// returned as it is.
int RetryingIoctl(int fd, unsigned long request, void* argument) {
    int result = 0;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

std::u16string SubtypeOfFourcc(uint32_t fourcc) {
    switch (fourcc) {
        // The MJPEG and JPEG fourccs share the name "MJPG"; any fourcc not listed is named by its
        // value in hex.
        case V4L2_PIX_FMT_MJPEG:
        case V4L2_PIX_FMT_JPEG:
            return u"MJPG";
        case V4L2_PIX_FMT_YUYV:
            return u"YUY2";
        case V4L2_PIX_FMT_YVYU:
            return u"YVYU";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "UNKNOWN_0x%08x", fourcc);
            return AnsiToWide(text);
        }
    }
}

}  // namespace

std::optional<CurrentCameraFormat> ReadCurrentCameraFormat(const std::string& devicePath) {
    if (devicePath.rfind("/dev/", 0) != 0)
        return std::nullopt;
    const int fd = open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<CurrentCameraFormat> current;
    struct stat info {};
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Only a character device that answers G_FMT with a non-zero width and height gives a result;
    // otherwise current stays empty.
    if (fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) &&
        RetryingIoctl(fd, VIDIOC_G_FMT, &format) == 0 && format.fmt.pix.width > 0 &&
        format.fmt.pix.height > 0) {
        current.emplace();
        current->subtype = SubtypeOfFourcc(format.fmt.pix.pixelformat);
        current->width = static_cast<int32_t>(format.fmt.pix.width);
        current->height = static_cast<int32_t>(format.fmt.pix.height);
        v4l2_streamparm parameters{};
        parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (RetryingIoctl(fd, VIDIOC_G_PARM, &parameters) == 0) {
            const v4l2_fract interval = parameters.parm.capture.timeperframe;
            // The interval is seconds per frame, so the rate is denominator over numerator,
            // truncated: 1/30 gives 30 and 1001/30000 gives 29, while a zero numerator leaves fps
            // at 0.
            if (interval.numerator > 0)
                current->fps = static_cast<int32_t>(interval.denominator / interval.numerator);
        }
    }
    close(fd);
    return current;
}

size_t CurrentCapabilityIndex(const std::vector<UsbCapability>& capabilities,
                              const std::optional<CurrentCameraFormat>& current) {
    if (!current)
        return 0;
    std::optional<size_t> sameSize;
    for (size_t i = 0; i < capabilities.size(); ++i) {
        const VideoFormat& format = capabilities[i].format;
        if (format.subtype != current->subtype || format.width != current->width ||
            format.height != current->height) {
            continue;
        }
        // Example: a current MJPG 1920x1080 at 30, with the list holding that size at 60 and then
        // at 30, gives the second index; with only 60 listed, it gives the first.
        if (format.fps == current->fps)
            return i;
        if (!sameSize)
            sameSize = i;
    }
    return sameSize.value_or(0);
}

}  // namespace orvx
