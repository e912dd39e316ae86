/*
 * Builds the label a USB format is filed under: its subtype, then its size and frame rate.
 */
#include "video_format.h"

#include <cstdio>

#include "text.h"

namespace orvx {

std::u16string UsbFormatLabel(const VideoFormat& format) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "-%d*%d-%dFPS", format.width, format.height, format.fps);
    return format.subtype + AnsiToWide(numbers);
}

}  // namespace orvx
