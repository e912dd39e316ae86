// JPEG pictures of every kind the decoders meet, made with libjpeg here in the test: baseline,
// progressive, greyscale and Adobe CMYK, and the damaged and hostile forms made from them (cut
// short, a data segment shorter than its header says, a frame header claiming another size).
#pragma once

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace orvx::test {

enum class JpegKind { Baseline, Progressive, Grey, AdobeCmyk };

// width x height, the left half red and the right half blue (grey: dark and light).
inline std::string EncodeTestJpeg(int width, int height, JpegKind kind) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    switch (kind) {
        case JpegKind::Grey:
            info.input_components = 1;
            info.in_color_space = JCS_GRAYSCALE;
            break;
        case JpegKind::AdobeCmyk:
            info.input_components = 4;
            info.in_color_space = JCS_CMYK;
            break;
        default:
            info.input_components = 3;
            info.in_color_space = JCS_RGB;
            break;
    }
    jpeg_set_defaults(&info);  // CMYK gets the Adobe marker
    jpeg_set_quality(&info, 90, TRUE);
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * info.input_components);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            JSAMPLE* p = &row[static_cast<size_t>(x) * info.input_components];
            const bool left = x < width / 2;
            if (kind == JpegKind::Grey) {
                p[0] = left ? 40 : 220;
            } else if (kind == JpegKind::AdobeCmyk) {
                // Inverted inks, as Adobe stores them: 255 is no ink. Red is magenta and yellow,
                // blue is cyan and magenta.
                p[0] = left ? 255 : 0;
                p[1] = 0;
                p[2] = left ? 0 : 255;
                p[3] = 255;
            } else {
                p[0] = left ? 255 : 0;
                p[1] = 0;
                p[2] = left ? 0 : 255;
            }
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), outSize);
    std::free(out);
    return bytes;
}

// The offset of the first frame header (SOF0, SOF1 or SOF2), or npos.
inline size_t FrameHeaderAt(const std::string& jpeg) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<uint8_t>(jpeg[i + 1]);
        if (static_cast<uint8_t>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2)
            return i;
    }
    return std::string::npos;
}

// The same bytes with a frame header that claims width x height: a few kilobytes that ask
// the decoder for any amount of memory.
inline std::string ClaimingSize(std::string jpeg, int width, int height) {
    const size_t at = FrameHeaderAt(jpeg);
    if (at == std::string::npos)
        return jpeg;
    // FF Cx, length (2), precision (1), height (2), width (2).
    jpeg[at + 5] = static_cast<char>(height >> 8);
    jpeg[at + 6] = static_cast<char>(height & 0xFF);
    jpeg[at + 7] = static_cast<char>(width >> 8);
    jpeg[at + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// A single-scan picture whose entropy-coded data stops halfway and is followed straight by the
// end marker: the decoder meets the marker while the frame still wants data.
inline std::string WithShortDataSegment(const std::string& jpeg) {
    const size_t scan = jpeg.find("\xFF\xDA");
    if (scan == std::string::npos || scan + 4 > jpeg.size())
        return jpeg;
    const size_t length =
        static_cast<uint8_t>(jpeg[scan + 2]) << 8 | static_cast<uint8_t>(jpeg[scan + 3]);
    const size_t dataStart = scan + 2 + length;
    const size_t dataEnd = jpeg.size() - 2;  // before FF D9
    size_t cut = dataStart + (dataEnd - dataStart) / 2;
    if (static_cast<uint8_t>(jpeg[cut - 1]) == 0xFF)
        --cut;  // do not split a stuffed FF 00
    return jpeg.substr(0, cut) + "\xFF\xD9";
}

}  // namespace orvx::test
