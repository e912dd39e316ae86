// Turning a raw USB frame into a JPEG picture for a recording: from 32-bit BGRx pixels
// (ToRgb24, EncodeJpeg), or straight from a camera's YUV layout (YuvJpegEncoder), which skips
// the colour conversion and the RGB copy. The functions are pure and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvx {

// Converts width x |height| BGRx pixels (rows without padding) into packed RGB rows in
// destination, which holds at least width * |height| * 3 bytes (callers allocate
// width * |height| * 4). Output row i comes from frame row i when height > 0 and from row
// |height| - 1 - i when height <= 0. false, with nothing written, when width or height is
// out of range or frameBytes < width * |height| * 4 (a frame of another depth is skipped, never
// read past its end).
bool ToRgb24(uint8_t* destination, const uint8_t* frame, size_t frameBytes, int32_t width,
             int32_t height);

// A JPEG picture in memory; owns its bytes and frees them. Move-only.
class JpegBuffer {
public:
    JpegBuffer() = default;
    ~JpegBuffer();
    JpegBuffer(JpegBuffer&& other) noexcept;
    JpegBuffer& operator=(JpegBuffer&& other) noexcept;
    JpegBuffer(const JpegBuffer&) = delete;
    JpegBuffer& operator=(const JpegBuffer&) = delete;

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    friend JpegBuffer EncodeJpeg(const uint8_t*, int32_t, int32_t);
    friend class YuvJpegEncoder;
    JpegBuffer(uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t* data_ = nullptr;  // malloc'd
    size_t size_ = 0;
};

// Compresses height rows of packed RGB (width * 3 bytes each) at quality 100 with baseline
// tables. Scanline k is row height - 1 - k: the last row of rgb becomes the top of the picture.
// Empty on any error (bad size, exhausted memory, an error reported by libjpeg); never ends the
// process.
JpegBuffer EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height);

// The YUV layouts cameras deliver that the encoder reads without a colour conversion:
// packed 4:2:2 (YUY2 = Y0 U Y1 V, YVYU = Y0 V Y1 U, UYVY = U Y0 V Y1), planar 4:2:0 (I420 =
// Y, U, V planes; YV12 = Y, V, U) and semi-planar 4:2:0 (NV12 = Y plane, UV pairs; NV21 = VU).
enum class YuvLayout { Yuy2, Yvyu, Uyvy, I420, Yv12, Nv12, Nv21 };

// One frame, rows top-down. planes/strides as the layout has them (packed: plane 0 only;
// semi-planar: planes 0 and 1). The caller keeps the memory alive during Encode.
struct YuvFrame {
    YuvLayout layout = YuvLayout::Yuy2;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    size_t strides[3] = {0, 0, 0};
};

// Encodes YUV frames at quality 100 with baseline tables, keeping the camera's chroma
// subsampling (4:2:2 or 4:2:0), through libjpeg's raw-data input: the planes go to the DCT as
// they are, a few rows at a time. Holds scratch rows between frames, so use one encoder per
// thread. Encode is empty on any error (bad size or planes, exhausted memory, a libjpeg error).
class YuvJpegEncoder {
public:
    JpegBuffer Encode(const YuvFrame& frame);

private:
    std::vector<uint8_t> scratch_;  // the rows of one pass of the three components, padded
};

}  // namespace orvx
