#include "media/jpeg_markers.h"

namespace orvx {

namespace {

constexpr uint8_t kPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr size_t kPlainRuleFrom = 2;  // just after the start marker
// A frame header up to its width: marker (2), length (2), precision (1), height (2), width (2).
constexpr size_t kFrameHeaderBytes = 2 + 2 + 5;

// Markers that stand alone (no length follows) or cannot appear between a start marker and
// its start of scan: reaching one means the bytes are not a walkable header.
bool IsImplausibleInHeader(uint8_t marker) {
    return marker == 0x00 || marker == 0x01 || marker == kStartOfImage ||
           (marker >= 0xD0 && marker <= 0xD7);
}

bool IsFrameHeader(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}

}  // namespace

JpegSegmentStep WalkJpegSegments(const uint8_t* picture, size_t size, size_t* at) {
    using Kind = JpegSegmentStep::Kind;
    while (true) {
        size_t p = *at;
        while (p + 1 < size && picture[p] == kPrefix && picture[p + 1] == kPrefix)
            ++p;  // fill bytes belong to no segment
        *at = p;
        if (p + 2 > size)
            return {Kind::kNeedMore, p + 2};
        if (picture[p] != kPrefix)
            return {Kind::kScanFrom, kPlainRuleFrom};
        const uint8_t marker = picture[p + 1];
        if (marker == kEndOfImage)
            return {Kind::kEndsAt, p + 1};
        if (marker == kStartOfScan)
            return {Kind::kScanFrom, p};
        if (IsImplausibleInHeader(marker))
            return {Kind::kScanFrom, kPlainRuleFrom};
        if (p + 4 > size)
            return {Kind::kNeedMore, p + 4};
        const uint32_t length = BigEndian16(picture + p + 2);
        if (length < 2)
            return {Kind::kScanFrom, kPlainRuleFrom};
        *at = p + 2 + length;
    }
}

std::optional<JpegFrameSize> ReadJpegFrameSize(const uint8_t* data, size_t length) {
    if (data == nullptr || length < 2 || data[0] != kPrefix || data[1] != kStartOfImage)
        return std::nullopt;
    size_t p = 2;
    while (true) {
        while (p + 1 < length && data[p] == kPrefix && data[p + 1] == kPrefix)
            ++p;
        if (p + 4 > length || data[p] != kPrefix)
            return std::nullopt;
        const uint8_t marker = data[p + 1];
        if (marker == kEndOfImage || marker == kStartOfScan || IsImplausibleInHeader(marker))
            return std::nullopt;
        const uint32_t segmentLength = BigEndian16(data + p + 2);
        if (segmentLength < 2)
            return std::nullopt;
        if (IsFrameHeader(marker)) {
            if (segmentLength < kFrameHeaderBytes - 2 || p + kFrameHeaderBytes > length)
                return std::nullopt;
            const JpegFrameSize size{static_cast<int32_t>(BigEndian16(data + p + 7)),
                                     static_cast<int32_t>(BigEndian16(data + p + 5))};
            if (size.width == 0)
                return std::nullopt;
            return size;
        }
        p += 2 + segmentLength;
    }
}

}  // namespace orvx
