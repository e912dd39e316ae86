// ReadJpegPicture: where a camera's picture ends and the size its frame header declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/jpeg_markers.h"

namespace orvx {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A marker segment: FF marker, big-endian length (payload + 2), payload.
Bytes Segment(uint8_t marker, const Bytes& payload) {
    const size_t length = payload.size() + 2;
    return Join({{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)},
                 payload});
}

// A baseline frame header for width x height, three components.
Bytes FrameHeader(int width, int height) {
    return Segment(0xC0, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                          static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 3, 1, 0x21,
                          0, 2, 0x11, 1, 3, 0x11, 1});
}

const Bytes kStart = {0xFF, 0xD8};
const Bytes kEnd = {0xFF, 0xD9};
const Bytes kScanHeader = Segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0});
// Entropy-coded bytes with a stuffed FF 00, a restart marker and a fill byte before it.
const Bytes kScanData = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xFF, 0xD0, 0x56, 0x78};

TEST(JpegPicture, EndsAtTheEndMarkerAndReadsTheFrameHeader) {
    const Bytes plain = Join({kStart, FrameHeader(1280, 720), kScanHeader, kScanData, kEnd});
    // An APP1 segment holding a whole thumbnail picture with its own end marker.
    const Bytes thumbnail = Join({kStart, FrameHeader(160, 120), kScanHeader, kScanData, kEnd});
    const Bytes exif = Segment(0xE1, Join({{'E', 'x', 'i', 'f', 0, 0}, thumbnail}));
    const Bytes withExif =
        Join({kStart, exif, FrameHeader(640, 480), kScanHeader, kScanData, kEnd});
    // Progressive: a second scan (and tables) after the first one's data.
    Bytes progressiveHeader = FrameHeader(320, 240);
    progressiveHeader[1] = 0xC2;
    const Bytes progressive = Join({kStart, progressiveHeader, kScanHeader, kScanData,
                                    Segment(0xC4, {0, 1, 2}), kScanHeader, kScanData, kEnd});
    const struct {
        const char* name;
        Bytes data;
        size_t length;
        int32_t width, height;
    } rows[] = {
        {"plain", plain, plain.size(), 1280, 720},
        {"padded with zeros", Join({plain, Bytes(37, 0)}), plain.size(), 1280, 720},
        {"padded with a stray end marker", Join({plain, Bytes{0, 0, 0xFF, 0xD9}}), plain.size(),
         1280, 720},
        {"EXIF thumbnail in APP1", Join({withExif, Bytes(8, 0)}), withExif.size(), 640, 480},
        {"progressive, two scans", progressive, progressive.size(), 320, 240},
        {"no end marker: kept whole", Join({kStart, FrameHeader(64, 48), kScanHeader, kScanData}),
         2 + FrameHeader(64, 48).size() + kScanHeader.size() + kScanData.size(), 64, 48},
        {"no frame header", Join({kStart, kScanHeader, kScanData, kEnd}),
         2 + kScanHeader.size() + kScanData.size() + 2, 0, 0},
        {"implausible length: first end marker",
         Join({kStart, Bytes{0xFF, 0xE0, 0xFF, 0xF0}, kScanData, kEnd, Bytes(5, 0)}),
         2 + 4 + kScanData.size() + 2, 0, 0},
        {"implausible marker after a scan: first end marker from there",
         Join({kStart, kScanHeader, kScanData, Bytes{0xFF, 0xD8}, kScanData, kEnd, Bytes(3, 0)}),
         2 + kScanHeader.size() + kScanData.size() + 2 + kScanData.size() + 2, 0, 0},
        {"not a JPEG picture", Bytes{0x00, 0xD8, 0xFF, 0xD9}, 0, 0, 0},
        {"too short", Bytes{0xFF, 0xD8}, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const JpegPictureInfo info = ReadJpegPicture(row.data.data(), row.data.size());
        EXPECT_EQ(info.length, row.length);
        EXPECT_EQ(info.width, row.width);
        EXPECT_EQ(info.height, row.height);
    }
    EXPECT_EQ(ReadJpegPicture(nullptr, 10).length, 0u);
}

}  // namespace
}  // namespace orvx
