/*
 * Turns JPEG pictures either without loss (tjTransform on the DCT blocks) or by decoding them,
 * moving their pixels and encoding them again, and turns plain pixel rows. TurnJpeg reads the
 * header, refuses empty or oversized pictures, then chooses a path: None copies the bytes, a size
 * IsLosslessTurn accepts goes to Transform with Reencode as the fallback, and anything else goes
 * to Reencode. Reencode decodes into a packed grey, RGB or CMYK buffer, turns it with TurnPixels,
 * encodes it again and puts the source's APP1..APP15 and COM segments back behind the new JFIF
 * header. Every libjpeg-turbo call goes through one handle per thread, so tjGetErrorStr2 reports
 * the call that just failed on that thread.
 */
#include "media/jpeg_transform.h"

#include <turbojpeg.h>

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "media/jpeg_decoder.h"

namespace orvx {

namespace {

// The highest quality tjCompress2 takes, so that the second encoding loses as little as the
// encoder allows.
constexpr int kReencodeQuality = 100;

// Deleter that lets unique_ptr release a thread's handle with tjDestroy when the thread ends.
struct HandleCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};

// One handle per thread: it compresses, decompresses and transforms, and is not thread-safe.
tjhandle ThreadHandle() {
    // Initialised once per thread, on its first call; if tjInitTransform fails, the null is kept,
    // and every later call on that thread also returns null, which TurnJpeg reports.
    thread_local std::unique_ptr<void, HandleCloser> handle(tjInitTransform());
    return handle.get();
}

// Owns a buffer that libjpeg-turbo allocates when it is handed a null pointer, and frees it with
// tjFree on every return path, including failures.
struct TurboBuffer {
    unsigned char* data = nullptr;
    unsigned long size = 0;
    ~TurboBuffer() { tjFree(data); }
};

// libjpeg-turbo reports a warning (damaged data it read past) as -1 with TJERR_WARNING, and
// then the result is complete; anything else is an error.
bool Succeeded(tjhandle handle, int result) {
    return result == 0 || tjGetErrorCode(handle) == TJERR_WARNING;
}

Failure TurnFailure(std::string cause) {
    return FormatFailure("turn", "a JPEG picture", std::move(cause));
}

// Maps each turn to its tjtransform operation; None and any other value give TJXOP_NONE.
int TurboOperation(PictureTurn turn) {
    switch (turn) {
        case PictureTurn::FlipHorizontal:
            return TJXOP_HFLIP;
        case PictureTurn::FlipVertical:
            return TJXOP_VFLIP;
        case PictureTurn::Transpose:
            return TJXOP_TRANSPOSE;
        case PictureTurn::Transverse:
            return TJXOP_TRANSVERSE;
        case PictureTurn::Rotate90:
            return TJXOP_ROT90;
        case PictureTurn::Rotate180:
            return TJXOP_ROT180;
        case PictureTurn::Rotate270:
            return TJXOP_ROT270;
        default:
            return TJXOP_NONE;
    }
}

// The subsampling a re-encoded picture keeps: under a quarter turn the chroma's halved side
// turns with the picture (4:2:2 becomes 4:4:0); 4:1:1 has no turned form and becomes 4:2:0.
int TurnedSubsampling(int subsampling, PictureTurn turn) {
    // Flips and the half turn keep every axis where it was, so e.g. 4:2:0, halved both ways, stays
    // 4:2:0.
    if (!SwapsSides(turn))
        return subsampling;
    switch (subsampling) {
        case TJSAMP_422:
            return TJSAMP_440;
        case TJSAMP_440:
            return TJSAMP_422;
        case TJSAMP_411:
            return TJSAMP_420;
        default:
            return subsampling;
    }
}

// Asks for one transform with TJXOPT_PERFECT, so libjpeg-turbo fails rather than dropping partial
// edge MCUs, and a picture cannot come back cropped. Width and height are left for TurnJpeg to
// set.
TurnedJpeg Transform(tjhandle handle, const uint8_t* jpeg, size_t length, PictureTurn turn) {
    TurnedJpeg turned;
    tjtransform transform{};
    transform.op = TurboOperation(turn);
    transform.options = TJXOPT_PERFECT;
    TurboBuffer out;
    const int result = tjTransform(handle, jpeg, static_cast<unsigned long>(length), 1, &out.data,
                                   &out.size, &transform, 0);
    // An empty output counts as a failure even when the call returned success.
    if (!Succeeded(handle, result) || out.data == nullptr || out.size == 0) {
        turned.failure = TurnFailure(tjGetErrorStr2(handle));
        return turned;
    }
    turned.bytes.assign(out.data, out.data + out.size);
    turned.lossless = true;
    return turned;
}

// APP0 (E0) is left out: the encoder writes its own JFIF header.
bool IsKeptMarker(uint8_t marker) {
    return (marker >= 0xE1 && marker <= 0xEF) || marker == 0xFE;  // APP1..APP15, COM
}

// The APP1..APP15 and COM segments among the segments that open a picture (EXIF with the time
// it was taken, ICC profiles, comments), byte for byte. The walk stops at the first other
// marker or anything it cannot read.
std::vector<uint8_t> HeadSegments(const uint8_t* jpeg, size_t length) {
    std::vector<uint8_t> kept;
    size_t at = 2;
    // The walk only accepts an FF where a marker starts, so fill bytes or any other layout end it.
    // The length counts itself: 0x0010 gives a segment of 2 + 16 = 18 bytes. at + 4 <= length
    // keeps length - at from wrapping.
    while (at + 4 <= length && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const size_t segment = 2 + ((size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
        if (segment < 4 || segment > length - at || !(marker == 0xE0 || IsKeptMarker(marker)))
            break;
        if (marker != 0xE0)  // the encoder writes a JFIF APP0 of its own
            kept.insert(kept.end(), jpeg + at, jpeg + at + segment);
        at += segment;
    }
    return kept;
}

// Puts segments into an encoded picture after its start marker and its own JFIF APP0, where a
// lossless transform keeps them too.
void InsertHeadSegments(std::vector<uint8_t>& picture, const std::vector<uint8_t>& segments) {
    // A picture too short to hold a start marker and a segment header is left as it is.
    if (segments.empty() || picture.size() < 4)
        return;
    size_t at = 2;
    // Steps over the encoder's JFIF APP0: a length of 16 puts the insertion at 2 + 2 + 16 = 20.
    if (picture.size() >= 6 && picture[2] == 0xFF && picture[3] == 0xE0)
        at += 2 + ((size_t{picture[4]} << 8) | picture[5]);
    // A declared length that runs past the end leaves the picture unchanged.
    if (at > picture.size())
        return;
    picture.insert(picture.begin() + static_cast<std::ptrdiff_t>(at), segments.begin(),
                   segments.end());
}

// Decodes at full size with no scaling. CMYK and YCCK pictures decode to CMYK, grey ones to grey,
// and everything else to RGB, so the encoder gets back the same number of components.
TurnedJpeg Reencode(tjhandle handle, const uint8_t* jpeg, size_t length, int32_t width,
                    int32_t height, int subsampling, int colorspace, PictureTurn turn) {
    TurnedJpeg turned;
    int pixelFormat = TJPF_RGB;
    if (colorspace == TJCS_GRAY || subsampling == TJSAMP_GRAY) {
        pixelFormat = TJPF_GRAY;
    } else if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) {
        pixelFormat = TJPF_CMYK;
    }
    const int bytesPerPixel = tjPixelSize[pixelFormat];
    const size_t pitch = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
    // The decoded picture and its turned copy live at once.
    if (2 * pitch * static_cast<size_t>(height) > kMaxJpegDecodeBytes) {
        turned.failure = TurnFailure("picture too large: " + std::to_string(width) + "x" +
                                     std::to_string(height) + " needs more than " +
                                     std::to_string(kMaxJpegDecodeBytes >> 20) + " MiB to turn");
        return turned;
    }
    std::vector<uint8_t> decoded(pitch * static_cast<size_t>(height));
    const int read =
        tjDecompress2(handle, jpeg, static_cast<unsigned long>(length), decoded.data(), width,
                      static_cast<int>(pitch), height, pixelFormat, TJFLAG_ACCURATEDCT);
    if (!Succeeded(handle, read)) {
        turned.failure = TurnFailure(tjGetErrorStr2(handle));
        return turned;
    }
    const TurnedPixels pixels =
        TurnPixels(decoded.data(), width, height, pitch, bytesPerPixel, turn);
    // Frees the decoded buffer before the encoder allocates its output, so only the turned copy
    // and the output are alive at once.
    decoded = {};
    TurboBuffer out;
    // A pitch of 0 means rows of width times the pixel size, which is how TurnPixels packs them.
    // Unlike decoding, the encoder gets no allowance for warnings.
    const int written = tjCompress2(
        handle, pixels.pixels.data(), pixels.width, 0, pixels.height, pixelFormat, &out.data,
        &out.size, TurnedSubsampling(subsampling, turn), kReencodeQuality, TJFLAG_ACCURATEDCT);
    if (written != 0 || out.data == nullptr) {
        turned.failure = TurnFailure(tjGetErrorStr2(handle));
        return turned;
    }
    turned.bytes.assign(out.data, out.data + out.size);
    // The kept segments come from the source bytes, not from the decoder, so they pass through
    // byte for byte.
    InsertHeadSegments(turned.bytes, HeadSegments(jpeg, length));
    turned.width = pixels.width;
    turned.height = pixels.height;
    return turned;
}

// Copies one row of source pixels to where the turn puts them: the destination offset (in
// pixels) of source pixel x is first + x * step.
template <int kBytes>
void CopyRow(const uint8_t* source, int32_t width, uint8_t* destination, int64_t first,
             int64_t step) {
    // Each destination offset is computed per pixel in 64 bits, so a negative step walks backwards
    // through the output row or column.
    for (int32_t x = 0; x < width; ++x) {
        std::memcpy(destination + (first + x * step) * kBytes, source, kBytes);
        source += kBytes;
    }
}

}  // namespace

// A partial MCU on the right or bottom edge may stay there; a turn that moves it to the left or
// top cannot be done losslessly. Example: a 4:2:0 picture of 1920x1080 (16x16 MCUs, 1080 % 16 = 8)
// can take Rotate270 losslessly but not Rotate90.
bool IsLosslessTurn(PictureTurn turn, int32_t width, int32_t height, int subsampling) {
    if (subsampling < 0 || subsampling >= TJ_NUMSAMP || width <= 0 || height <= 0)
        return false;
    // Index into tjMCUWidth and tjMCUHeight only after the range check above has passed.
    const bool wholeAcross = width % tjMCUWidth[subsampling] == 0;
    const bool wholeDown = height % tjMCUHeight[subsampling] == 0;
    switch (turn) {
        case PictureTurn::FlipHorizontal:
        case PictureTurn::Rotate270:
            return wholeAcross;
        case PictureTurn::FlipVertical:
        case PictureTurn::Rotate90:
            return wholeDown;
        case PictureTurn::Rotate180:
        case PictureTurn::Transverse:
            return wholeAcross && wholeDown;
        default:
            return true;  // None and Transpose move no partial MCU to another edge
    }
}

TurnedJpeg TurnJpeg(const uint8_t* jpeg, size_t length, PictureTurn turn) {
    TurnedJpeg turned;
    // libjpeg-turbo takes sizes as unsigned long, so a longer buffer is refused before any cast
    // could cut its length.
    if (jpeg == nullptr || length == 0 || length > std::numeric_limits<unsigned long>::max()) {
        turned.failure = TurnFailure("no picture");
        return turned;
    }
    tjhandle handle = ThreadHandle();
    if (handle == nullptr) {
        turned.failure = TurnFailure("libjpeg-turbo could not start");
        return turned;
    }
    int width = 0, height = 0, subsampling = -1, colorspace = -1;
    if (tjDecompressHeader3(handle, jpeg, static_cast<unsigned long>(length), &width, &height,
                            &subsampling, &colorspace) != 0) {
        turned.failure = TurnFailure(tjGetErrorStr2(handle));
        return turned;
    }
    // The product is taken in 64 bits, so two large sides cannot overflow before they are compared
    // with kMaxJpegPixels.
    if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxJpegPixels) {
        turned.failure = TurnFailure("picture too large: " + std::to_string(width) + "x" +
                                     std::to_string(height));
        return turned;
    }
    // No turn passes the bytes through without any decoding, so even a damaged picture comes back
    // unchanged.
    if (turn == PictureTurn::None) {
        turned.bytes.assign(jpeg, jpeg + length);
        turned.lossless = true;
    } else if (IsLosslessTurn(turn, width, height, subsampling)) {
        turned = Transform(handle, jpeg, length, turn);
        // A picture the transform refuses may still decode (it reads past more damage).
        if (turned.failure)
            turned = Reencode(handle, jpeg, length, width, height, subsampling, colorspace, turn);
    } else {
        turned = Reencode(handle, jpeg, length, width, height, subsampling, colorspace, turn);
    }
    // Sets the size for both paths. Example: 1920x1080 under Rotate90 gives 1080x1920.
    if (!turned.failure) {
        turned.width = SwapsSides(turn) ? height : width;
        turned.height = SwapsSides(turn) ? width : height;
    }
    return turned;
}

// Each source pixel (x, y) goes to index first + x * step in the packed output, whose rows are the
// turned width. Example: for Rotate90 with w = 3 and h = 2, the output is 2 wide, and source (0,
// 0) goes to index h - 1 - 0 = 1, the top-right pixel.
TurnedPixels TurnPixels(const uint8_t* pixels, int32_t width, int32_t height, size_t bytesPerLine,
                        int bytesPerPixel, PictureTurn turn) {
    TurnedPixels turned;
    if (pixels == nullptr || width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 4 ||
        bytesPerLine < static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel)) {
        return turned;
    }
    const int64_t w = width;
    const int64_t h = height;
    // The output has no row padding, whatever bytesPerLine was, and every pixel is written exactly
    // once by the loop below.
    turned.pixels.resize(static_cast<size_t>(w * h * bytesPerPixel));
    turned.width = SwapsSides(turn) ? height : width;
    turned.height = SwapsSides(turn) ? width : height;
    for (int64_t y = 0; y < h; ++y) {
        // Where source pixel (0, y) goes, and how far each next pixel of its row goes on.
        int64_t first = y * w;
        int64_t step = 1;
        switch (turn) {
            case PictureTurn::FlipHorizontal:
                first = y * w + w - 1, step = -1;
                break;
            case PictureTurn::FlipVertical:
                first = (h - 1 - y) * w;
                break;
            case PictureTurn::Transpose:
                first = y, step = h;
                break;
            case PictureTurn::Transverse:
                first = (w - 1) * h + h - 1 - y, step = -h;
                break;
            case PictureTurn::Rotate90:
                first = h - 1 - y, step = h;
                break;
            case PictureTurn::Rotate180:
                first = (h - 1 - y) * w + w - 1, step = -1;
                break;
            case PictureTurn::Rotate270:
                first = (w - 1) * h + y, step = -h;
                break;
            case PictureTurn::None:
                break;
        }
        const uint8_t* row = pixels + static_cast<size_t>(y) * bytesPerLine;
        uint8_t* out = turned.pixels.data();
        switch (bytesPerPixel) {
            case 1:
                CopyRow<1>(row, width, out, first, step);
                break;
            case 2:
                CopyRow<2>(row, width, out, first, step);
                break;
            case 3:
                CopyRow<3>(row, width, out, first, step);
                break;
            default:
                CopyRow<4>(row, width, out, first, step);
                break;
        }
    }
    return turned;
}

}  // namespace orvx
