// Turning a raw USB frame (32-bit BGRx pixels) into a JPEG picture for a recording.
// Both functions are pure and may run on any thread (the capture thread in practice).
#pragma once

#include <cstddef>
#include <cstdint>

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
    JpegBuffer(uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t* data_ = nullptr;  // malloc'd
    size_t size_ = 0;
};

// Compresses height rows of packed RGB (width * 3 bytes each) at quality 100 with baseline
// tables. Scanline k is row height - 1 - k: the last row of rgb becomes the top of the picture.
// Empty on any error (bad size, exhausted memory, an error reported by libjpeg); never ends the
// process.
JpegBuffer EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height);

}  // namespace orvx
