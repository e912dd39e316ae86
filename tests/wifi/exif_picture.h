// Test pictures carrying an EXIF thumbnail, built with the recorder's own JPEG encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/jpeg_encoder.h"

namespace orvx::testing {

inline std::string EncodedPicture(int32_t width, int32_t height, uint8_t seed) {
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 7 + seed * 31);
    const JpegBuffer jpeg = EncodeJpeg(rgb.data(), width, height);
    return std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
}

inline std::string U16Be(size_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}
inline std::string U16Le(uint32_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
inline std::string U32Le(uint32_t value) {
    return U16Le(value & 0xFFFF) + U16Le(value >> 16);
}

// A camera picture as many cameras send it: an APP1 EXIF segment right after the start marker
// whose second IFD points at a JPEG thumbnail, a complete FF D8 ... FF D9 picture of its own.
inline std::string PictureWithExifThumbnail(int32_t width, int32_t height, uint8_t seed) {
    const std::string picture = EncodedPicture(width, height, seed);
    const std::string thumbnail = EncodedPicture(16, 12, seed + 1);
    // TIFF header, IFD0 without entries, IFD1 with JPEGInterchangeFormat(Length).
    std::string tiff = std::string("II*\0", 4) + U32Le(8);
    tiff += U16Le(0) + U32Le(14);                      // IFD0 at 8: no entry, IFD1 at 14
    const uint32_t thumbnailAt = 14 + 2 + 2 * 12 + 4;  // right after IFD1
    tiff += U16Le(2);                                  // IFD1: two entries
    tiff += U16Le(0x0201) + U16Le(4) + U32Le(1) + U32Le(thumbnailAt);
    tiff += U16Le(0x0202) + U16Le(4) + U32Le(1) + U32Le(uint32_t(thumbnail.size()));
    tiff += U32Le(0);
    tiff += thumbnail;
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    return std::string("\xFF\xD8\xFF\xE1", 4) + U16Be(payload.size() + 2) + payload +
           picture.substr(2);
}

}  // namespace orvx::testing
