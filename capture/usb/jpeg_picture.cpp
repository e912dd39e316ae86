#include "capture/usb/jpeg_picture.h"

#include <cstring>

namespace orvx {
namespace {

constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;

uint32_t BigEndian16(const uint8_t* p) {
    return (uint32_t{p[0]} << 8) | p[1];
}

// Frame headers: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The first end marker at or after from, or the whole size.
size_t PlainEnd(const uint8_t* data, size_t size, size_t from) {
    for (size_t pos = from; pos + 1 < size; ++pos) {
        if (data[pos] == kMarker && data[pos + 1] == kEndOfImage)
            return pos + 2;
    }
    return size;
}

// From the first byte of entropy-coded data: the position of the next marker that is neither
// stuffing nor a restart, or size when there is none.
size_t SkipScan(const uint8_t* data, size_t size, size_t pos) {
    while (pos + 1 < size) {
        const void* found = std::memchr(data + pos, kMarker, size - pos - 1);
        if (found == nullptr)
            return size;
        pos = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
        const uint8_t next = data[pos + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            pos += 2;
        } else if (next == kMarker) {
            pos += 1;  // fill byte before a marker
        } else {
            return pos;
        }
    }
    return size;
}

}  // namespace

JpegPictureInfo ReadJpegPicture(const uint8_t* data, size_t size) {
    JpegPictureInfo info;
    if (data == nullptr || size < 4 || data[0] != kMarker || data[1] != kStartOfImage)
        return info;
    size_t pos = 2;
    while (pos + 1 < size) {
        if (data[pos] != kMarker) {
            info.length = PlainEnd(data, size, pos);
            return info;
        }
        const uint8_t marker = data[pos + 1];
        if (marker == kMarker) {
            ++pos;
            continue;
        }
        if (marker == kEndOfImage) {
            info.length = pos + 2;
            return info;
        }
        if (IsStandalone(marker)) {
            pos += 2;
            continue;
        }
        if (pos + 4 > size)
            break;
        const size_t length = BigEndian16(data + pos + 2);
        if (length < 2 || pos + 2 + length > size) {
            info.length = PlainEnd(data, size, pos);
            return info;
        }
        if (IsFrameHeader(marker) && length >= 7 && info.width == 0) {
            info.height = static_cast<int32_t>(BigEndian16(data + pos + 5));
            info.width = static_cast<int32_t>(BigEndian16(data + pos + 7));
        }
        pos += 2 + length;
        if (marker == kStartOfScan)
            pos = SkipScan(data, size, pos);
    }
    info.length = size;
    return info;
}

}  // namespace orvx
