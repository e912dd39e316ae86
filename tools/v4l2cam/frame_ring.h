// The pictures an emulated camera sends: a short loop of moving pictures made once per format
// and size when streaming starts, so that delivering a frame costs one copy and the emulator
// stays cheap next to the program that consumes its frames.
//
// MJPG pictures are made the way cheap cameras send them: 4:2:2 baseline JPEG, every other
// picture without its Huffman tables (the decoder's defaults apply), zero bytes of padding after
// the end marker. YUYV is packed 4:2:2, NV12 a luma plane and an interleaved 4:2:0 chroma plane.
//
// Thread safety: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvx::v4l2cam {

struct FramePicture {
    std::vector<uint8_t> bytes;  // what the camera puts in the buffer (bytesused)
    size_t pictureBytes = 0;     // MJPG: up to and with the end marker; raw: all of bytes
};

class FrameRing {
public:
    // count pictures of fourcc (V4L2_PIX_FMT_MJPEG, _YUYV or _NV12) at width x height (even
    // sizes), each made the first time it is asked for, so a stream that ends early costs
    // only the pictures it sent.
    FrameRing(uint32_t fourcc, uint32_t width, uint32_t height, size_t count);

    static bool Supports(uint32_t fourcc);

    // The picture for frame number sequence (the ring repeats); null when the encoder fails.
    // Any thread; the first call for a picture makes it.
    std::shared_ptr<const FramePicture> At(uint64_t sequence) const;

private:
    const uint32_t fourcc_, width_, height_;
    mutable std::mutex lock_;  // guards pictures_
    mutable std::vector<std::shared_ptr<const FramePicture>> pictures_;
};

// The bytes of picture without its DHT segments (a JPEG as many USB cameras send it).
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& picture);

}  // namespace orvx::v4l2cam
