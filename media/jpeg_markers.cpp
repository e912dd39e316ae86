#include "media/jpeg_markers.h"

#include <cstring>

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

// Just past the first end marker at or after from, or size when there is none.
size_t PlainEnd(const uint8_t* data, size_t size, size_t from) {
    for (size_t p = from; p + 1 < size; ++p) {
        if (data[p] == kPrefix && data[p + 1] == kEndOfImage)
            return p + 2;
    }
    return size;
}

// From the first byte of entropy-coded data: the position of the next marker that is neither
// stuffing (FF 00), a restart (FF D0..D7) nor a fill byte, or size when there is none.
size_t SkipEntropyCodedData(const uint8_t* data, size_t size, size_t p) {
    while (p + 1 < size) {
        const void* found = std::memchr(data + p, kPrefix, size - p - 1);
        if (found == nullptr)
            return size;
        p = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
        const uint8_t next = data[p + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            p += 2;
        } else if (next == kPrefix) {
            p += 1;  // a fill byte before a marker
        } else {
            return p;
        }
    }
    return size;
}

// The length of the picture that starts with FF D8 at data[0] (see ReadJpegPicture).
size_t PictureLength(const uint8_t* data, size_t size) {
    using Kind = JpegSegmentStep::Kind;
    size_t walkFrom = kPlainRuleFrom;
    while (true) {
        size_t at = walkFrom;
        const JpegSegmentStep step = WalkJpegSegments(data, size, &at);
        if (step.kind == Kind::kEndsAt)
            return step.offset + 1;
        const size_t p = step.offset;
        // A start of scan before this walk's start is the plain rule's 2, not a scan.
        const bool scan = step.kind == Kind::kScanFrom && p >= walkFrom && p + 4 <= size &&
                          data[p] == kPrefix && data[p + 1] == kStartOfScan;
        if (!scan)
            return PlainEnd(data, size, walkFrom);
        const size_t next = SkipEntropyCodedData(data, size, p + 2 + BigEndian16(data + p + 2));
        if (next >= size)
            return size;
        walkFrom = next;
    }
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

JpegPictureInfo ReadJpegPicture(const uint8_t* data, size_t size) {
    JpegPictureInfo info;
    if (data == nullptr || size < 4 || data[0] != kPrefix || data[1] != kStartOfImage)
        return info;
    info.length = PictureLength(data, size);
    if (const std::optional<JpegFrameSize> frame = ReadJpegFrameSize(data, info.length)) {
        info.width = frame->width;
        info.height = frame->height;
    }
    return info;
}

}  // namespace orvx
