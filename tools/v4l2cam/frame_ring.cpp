// Making the emulated camera's pictures: a gradient with a bar that moves across and a block
// that counts, drawn in planar 4:2:2 and then packed or encoded.
#include "tools/v4l2cam/frame_ring.h"

#include <linux/videodev2.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace orvx::v4l2cam {
namespace {

struct Planes422 {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> y, u, v;  // u and v: width / 2 per row
};

// Draws picture number index of a loop of count pictures. The bar's left edge moves evenly across
// the width: for width 640 the bar is max(8, 640/16) = 40 wide, and with count 30 and index 15,
// barX = (640 - 40) * 15 / 30 = 300. A count of 0 is treated as 1.
Planes422 Draw(uint32_t width, uint32_t height, size_t index, size_t count) {
    Planes422 p{width, height, {}, {}, {}};
    const size_t half = width / 2;
    p.y.resize(size_t{width} * height);
    p.u.resize(half * height);
    p.v.resize(half * height);
    const uint32_t barWidth = std::max<uint32_t>(8, width / 16);
    const uint32_t barX =
        static_cast<uint32_t>((width - barWidth) * index / std::max<size_t>(1, count));
    // One row of each plane is worked out; the others are copies with a small offset, which
    // keeps making a 1080p picture cheap.
    std::vector<uint8_t> lumaRow(width), blueRow(half);
    for (uint32_t x = 0; x < width; ++x) {
        const bool inBar = x >= barX && x < barX + barWidth;
        // Off the bar, the luma rises from 16 toward 216 across the row and never reaches 235. So
        // 235 marks exactly the bar's pixels, which the row loop below keeps unshaded.
        lumaRow[x] = inBar ? 235 : static_cast<uint8_t>(16 + x * 200 / width);
    }
    // Indexes the half-width plane but divides by the full width, so the values run from 96 up to
    // below 160.
    for (uint32_t x = 0; x < half; ++x)
        blueRow[x] = static_cast<uint8_t>(96 + x * 128 / width);
    for (uint32_t row = 0; row < height; ++row) {
        // Each row adds 0 to 19 going down. The brightest gradient pixel (at most 215) plus 19
        // stays under 235, so no pixel wraps or turns into bar.
        const uint8_t shade = static_cast<uint8_t>(row * 20 / height);
        uint8_t* y = &p.y[size_t{row} * width];
        for (uint32_t x = 0; x < width; ++x)
            y[x] = static_cast<uint8_t>(lumaRow[x] + (lumaRow[x] == 235 ? 0 : shade));
        // The U plane holds one value per row, from 96 at the top rising by up to 64 toward the
        // bottom.
        std::fill_n(&p.u[size_t{row} * half], half, static_cast<uint8_t>(96 + row * 64 / height));
        std::copy(blueRow.begin(), blueRow.end(), p.v.begin() + ptrdiff_t(size_t{row} * half));
    }
    // A block whose brightness tells the picture's number, so neighbours always differ.
    const uint32_t block = std::min(width, height) / 6;
    for (uint32_t row = 0; row < block; ++row) {
        std::fill_n(&p.y[size_t{row + block / 2} * width + block / 2], block,
                    static_cast<uint8_t>(40 + (index * 170 / std::max<size_t>(1, count))));
    }
    return p;
}

// Interleaves each pixel pair as Y0 U Y1 V, 2 bytes per pixel (640x480 gives 614400 bytes). An odd
// last column has no slot and is dropped.
std::vector<uint8_t> PackYuyv(const Planes422& p) {
    std::vector<uint8_t> out(size_t{p.width} * p.height * 2);
    uint8_t* o = out.data();
    for (uint32_t row = 0; row < p.height; ++row) {
        const uint8_t* y = &p.y[size_t{row} * p.width];
        const uint8_t* u = &p.u[size_t{row} * (p.width / 2)];
        const uint8_t* v = &p.v[size_t{row} * (p.width / 2)];
        for (uint32_t x = 0; x < p.width / 2; ++x) {
            *o++ = y[2 * x];
            *o++ = u[x];
            *o++ = y[2 * x + 1];
            *o++ = v[x];
        }
    }
    return out;
}

// Copies the luma plane whole, then halves the chroma vertically. Each output U or V is the
// rounded mean of two rows' samples, e.g. (100 + 101 + 1) / 2 = 101, written U then V.
std::vector<uint8_t> PackNv12(const Planes422& p) {
    const size_t lumaBytes = size_t{p.width} * p.height;
    std::vector<uint8_t> out(lumaBytes * 3 / 2);
    std::copy(p.y.begin(), p.y.end(), out.begin());
    uint8_t* uv = out.data() + lumaBytes;
    const size_t half = p.width / 2;
    // Steps two rows at a time and stops before a lone last row, so an odd height's final row adds
    // no chroma.
    for (uint32_t row = 0; row + 1 < p.height; row += 2) {
        for (uint32_t x = 0; x < half; ++x) {
            const size_t a = size_t{row} * half + x;
            *uv++ = static_cast<uint8_t>((p.u[a] + p.u[a + half] + 1) / 2);
            *uv++ = static_cast<uint8_t>((p.v[a] + p.v[a + half] + 1) / 2);
        }
    }
    return out;
}

// Destroys the encoder when the unique_ptr leaves scope, which covers both error returns below.
struct TjDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// Compresses the planes as they are, with 4:2:2 sampling, quality 80 and no flags; strides are one
// row of each plane. The library allocates the output, which is copied into out and then freed. On
// failure only error is written.
bool EncodeJpeg(const Planes422& p, std::vector<uint8_t>* out, std::string* error) {
    std::unique_ptr<void, TjDeleter> encoder(tjInitCompress());
    if (!encoder) {
        *error = "cannot start the JPEG encoder";
        return false;
    }
    const unsigned char* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
    const int strides[3] = {static_cast<int>(p.width), static_cast<int>(p.width / 2),
                            static_cast<int>(p.width / 2)};
    unsigned char* jpeg = nullptr;
    unsigned long jpegBytes = 0;
    if (tjCompressFromYUVPlanes(encoder.get(), planes, static_cast<int>(p.width), strides,
                                static_cast<int>(p.height), TJSAMP_422, &jpeg, &jpegBytes, 80,
                                0) != 0) {
        *error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(encoder.get());
        tjFree(jpeg);
        return false;
    }
    out->assign(jpeg, jpeg + jpegBytes);
    tjFree(jpeg);
    return true;
}

}  // namespace

// Walks the marker segments after the start marker. Each segment's big-endian length counts its
// own two length bytes, so a segment at 20 with length 0x0043 (67) ends at 20 + 2 + 67 = 89. Every
// segment but DHT (0xC4) is copied, and a length running past the end is clamped to the size.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& picture) {
    std::vector<uint8_t> out;
    out.reserve(picture.size());
    // Input shorter than 4 bytes or not starting with the start-of-image marker comes back
    // unchanged.
    if (picture.size() < 4 || picture[0] != 0xFF || picture[1] != 0xD8)
        return picture;
    out.insert(out.end(), picture.begin(), picture.begin() + 2);
    size_t at = 2;
    // Stops at the scan header, at a byte that is not 0xFF, or when fewer than 4 bytes remain. The
    // rest is then appended as it stands.
    while (at + 4 <= picture.size() && picture[at] == 0xFF) {
        const uint8_t marker = picture[at + 1];
        if (marker == 0xDA)
            break;  // the scan and everything after it are kept whole
        const size_t length = (size_t{picture[at + 2]} << 8) | picture[at + 3];
        const size_t end = std::min(picture.size(), at + 2 + length);
        if (marker != 0xC4)
            out.insert(out.end(), picture.begin() + at, picture.begin() + end);
        at = end;
    }
    out.insert(out.end(), picture.begin() + at, picture.end());
    return out;
}

// A count of 0 still gives a one-picture ring, so the modulo in At never divides by zero.
FrameRing::FrameRing(uint32_t fourcc, uint32_t width, uint32_t height, size_t count)
    : fourcc_(fourcc), width_(width), height_(height), pictures_(std::max<size_t>(1, count)) {}

bool FrameRing::Supports(uint32_t fourcc) {
    return fourcc == V4L2_PIX_FMT_YUYV || fourcc == V4L2_PIX_FMT_NV12 ||
           fourcc == V4L2_PIX_FMT_MJPEG;
}

// The ring repeats by sequence modulo its size: in a ring of 30, sequence 65 gives picture 5. The
// lock is held while drawing and encoding, so concurrent callers of the same ring wait instead of
// making a picture twice.
std::shared_ptr<const FramePicture> FrameRing::At(uint64_t sequence) const {
    const size_t index = sequence % pictures_.size();
    std::lock_guard guard(lock_);
    if (pictures_[index])
        return pictures_[index];
    const Planes422 planes = Draw(width_, height_, index, pictures_.size());
    auto picture = std::make_shared<FramePicture>();
    switch (fourcc_) {
        case V4L2_PIX_FMT_YUYV:
            picture->bytes = PackYuyv(planes);
            break;
        case V4L2_PIX_FMT_NV12:
            picture->bytes = PackNv12(planes);
            break;
        case V4L2_PIX_FMT_MJPEG: {
            std::vector<uint8_t> jpeg;
            std::string error;
            if (!EncodeJpeg(planes, &jpeg, &error)) {
                std::fprintf(stderr, "v4l2cam: %s\n", error.c_str());
                // A failed encode caches nothing, so the next call for this picture tries again.
                return nullptr;
            }
            // Odd pictures lose their Huffman tables. pictureBytes is taken after that, so it
            // counts the JPEG as actually sent.
            picture->bytes = index % 2 == 1 ? WithoutHuffmanTables(jpeg) : std::move(jpeg);
            picture->pictureBytes = picture->bytes.size();
            // Cameras send whole USB payloads: the buffer ends with zeros after the marker.
            picture->bytes.resize(picture->bytes.size() + 64 + (index * 389) % 1500, 0);
            break;
        }
        default:
            return nullptr;
    }
    // Raw formats never set pictureBytes, so it becomes the whole buffer. MJPG has already set it
    // to a nonzero size.
    if (picture->pictureBytes == 0)
        picture->pictureBytes = picture->bytes.size();
    // Cached, so every later call for this slot returns the same shared picture without drawing it
    // again.
    pictures_[index] = picture;
    return picture;
}

}  // namespace orvx::v4l2cam
