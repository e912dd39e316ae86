// Test pictures: a JPEG of four coloured quadrants, encoded with TurboJPEG.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

namespace orvx::test {

// Quadrants: top-left red, top-right blue, bottom-left green, bottom-right white; the borders
// run at splitX and splitY (the middle by default).
inline std::vector<uint8_t> QuadrantJpeg(int width, int height, int splitX = -1, int splitY = -1,
                                         int quality = 90) {
    if (splitX < 0)
        splitX = width / 2;
    if (splitY < 0)
        splitY = height / 2;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            const bool right = x >= splitX, bottom = y >= splitY;
            p[0] = (!right || bottom) && !(bottom && !right) ? 255 : 0;
            p[1] = bottom ? 255 : 0;
            p[2] = right ? 255 : 0;
        }
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality,
                TJFLAG_ACCURATEDCT);
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

}  // namespace orvx::test
