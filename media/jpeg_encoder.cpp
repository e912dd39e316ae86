#include "media/jpeg_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// After jpeglib.h: the error codes and ERREXIT macros.
#include <jerror.h>

namespace orvx {

namespace {

constexpr int kQuality = 100;
constexpr size_t kInitialOutputBytes = 64 * 1024;

// |height| and the pixel count, refusing sizes whose byte counts would not fit.
bool FrameGeometry(int32_t width, int32_t height, size_t& rows, size_t& pixels) {
    if (width <= 0 || height == std::numeric_limits<int32_t>::min())
        return false;
    rows = static_cast<size_t>(height < 0 ? -int64_t{height} : int64_t{height});
    pixels = static_cast<size_t>(width) * rows;
    return pixels <= std::numeric_limits<size_t>::max() / 4;
}

// libjpeg's standard error handler calls exit(); this one jumps back into EncodeJpeg instead.
struct ErrorManager {
    jpeg_error_mgr library;
    std::jmp_buf returnPoint;
};

[[noreturn]] void JumpBackOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(errors->returnPoint, 1);
}

void DiscardMessage(j_common_ptr /*info*/) {}

// A growable memory destination owned by EncodeJpeg rather than by the library: the library's
// own memory destination keeps a grown buffer where an aborted compression cannot reach it.
struct MemoryDestination {
    jpeg_destination_mgr library;
    uint8_t* buffer;
    size_t capacity;
    size_t used;
};

MemoryDestination* DestinationOf(j_compress_ptr info) {
    return reinterpret_cast<MemoryDestination*>(info->dest);
}

void StartDestination(j_compress_ptr info) {
    MemoryDestination* d = DestinationOf(info);
    d->library.next_output_byte = d->buffer;
    d->library.free_in_buffer = d->capacity;
}

boolean GrowDestination(j_compress_ptr info) {
    MemoryDestination* d = DestinationOf(info);
    const size_t grown = d->capacity * 2;
    auto* bigger = static_cast<uint8_t*>(std::realloc(d->buffer, grown));
    if (bigger == nullptr)
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    d->buffer = bigger;
    // The library calls this only with a full buffer, so all of the old capacity is used.
    d->library.next_output_byte = bigger + d->capacity;
    d->library.free_in_buffer = grown - d->capacity;
    d->capacity = grown;
    return TRUE;
}

void FinishDestination(j_compress_ptr info) {
    MemoryDestination* d = DestinationOf(info);
    d->used = d->capacity - d->library.free_in_buffer;
}

// One compression: the picture's size and colour space, and what differs between inputs.
// configure (may be null) sets further parameters after libjpeg's defaults; writeRows feeds
// every row after the start. Both run under Compress's setjmp, so they keep nothing alive that
// needs a destructor. Plain function pointers and a context pointer for the same reason.
struct CompressionInput {
    int32_t width = 0;
    int32_t height = 0;
    J_COLOR_SPACE colorSpace = JCS_RGB;
    void (*configure)(jpeg_compress_struct& info, const void* context) = nullptr;
    void (*writeRows)(jpeg_compress_struct& info, const void* context) = nullptr;
    const void* context = nullptr;
};

// Runs the compression; on a libjpeg error it returns false. Only C objects live in this frame
// between setjmp and a possible longjmp, so nothing is skipped that would need a destructor.
bool Compress(const CompressionInput& input, MemoryDestination& dest) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = JumpBackOnError;
    errors.library.output_message = DiscardMessage;
    if (setjmp(errors.returnPoint) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    dest.library.init_destination = StartDestination;
    dest.library.empty_output_buffer = GrowDestination;
    dest.library.term_destination = FinishDestination;
    info.dest = &dest.library;

    info.image_width = static_cast<JDIMENSION>(input.width);
    info.image_height = static_cast<JDIMENSION>(input.height);
    info.input_components = 3;
    info.in_color_space = input.colorSpace;
    jpeg_set_defaults(&info);
    if (input.configure != nullptr)
        input.configure(info, input.context);
    jpeg_set_quality(&info, kQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    input.writeRows(info, input.context);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// Compresses input into a malloc'ed buffer of its own: buffer and used, or a null buffer on any
// failure. About one byte per pixel is
// typical at quality 100 (also for YCbCr input); large blocks are mapped lazily, so an estimate
// on the high side costs little, and growing costs copies.
MemoryDestination CompressToBuffer(const CompressionInput& input, size_t pixels) {
    MemoryDestination dest{};
    dest.capacity = std::max(kInitialOutputBytes, pixels);
    dest.buffer = static_cast<uint8_t*>(std::malloc(dest.capacity));
    if (dest.buffer != nullptr && (!Compress(input, dest) || dest.used == 0)) {
        std::free(dest.buffer);
        dest.buffer = nullptr;
    }
    return dest;
}

struct RgbRows {
    const uint8_t* rgb;
    int32_t width;
    int32_t height;
};

void WriteRgbRows(jpeg_compress_struct& info, const void* context) {
    const auto& in = *static_cast<const RgbRows*>(context);
    const size_t stride = static_cast<size_t>(in.width) * 3;
    // The last row of the buffer is the top of the picture (see ToRgb24 for why).
    for (int32_t k = 0; k < in.height; ++k) {
        JSAMPROW row =
            const_cast<JSAMPROW>(in.rgb + static_cast<size_t>(in.height - 1 - k) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
}

}  // namespace

namespace {

// One row: source pixel j at bytes 4j..4j+3 (blue, green, red, unused) becomes output bytes
// 3j..3j+2 (red, green, blue).
void ConvertRowPortable(uint8_t* __restrict out, const uint8_t* __restrict in, size_t pixels) {
    for (size_t j = 0; j < pixels; ++j) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        in += 4;
        out += 3;
    }
}

#if defined(__x86_64__) || defined(__i386__)
#define ORVX_HAVE_SHUFFLE_ROW 1

// Sixteen pixels per step: four byte shuffles of 4 pixels (12 bytes each), packed into three
// 16-byte streaming stores. The conversion is memory-bound; streaming stores skip reading the
// destination into the cache before it is overwritten, which halves the time on a frame that
// is not in the cache (the encoder then reads the rows back only a little slower). The stores
// need 16-byte alignment, so a few leading pixels go through the byte loop first.
__attribute__((target("ssse3"))) void ConvertRowShuffle(uint8_t* __restrict out,
                                                        const uint8_t* __restrict in,
                                                        size_t pixels) {
    // 3 * 11 = 33 = 1 (mod 16): k pixels move the output address by 3k bytes.
    const size_t misalignment = reinterpret_cast<uintptr_t>(out) % 16;
    const size_t head = std::min(pixels, (16 - misalignment) * 11 % 16);
    ConvertRowPortable(out, in, head);
    out += head * 3;
    in += head * 4;
    size_t j = head;
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (; j + 16 <= pixels; j += 16) {
        const auto* source = reinterpret_cast<const __m128i*>(in);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(source), order);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(source + 1), order);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(source + 2), order);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(source + 3), order);
        auto* target = reinterpret_cast<__m128i*>(out);
        _mm_stream_si128(target, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_stream_si128(target + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_stream_si128(target + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
        in += 64;
        out += 48;
    }
    ConvertRowPortable(out, in, pixels - j);
}
#endif

using ConvertRowFunction = void (*)(uint8_t* __restrict, const uint8_t* __restrict, size_t);

ConvertRowFunction ChooseConvertRow() {
#ifdef ORVX_HAVE_SHUFFLE_ROW
    if (__builtin_cpu_supports("ssse3"))
        return ConvertRowShuffle;
#endif
    return ConvertRowPortable;
}

}  // namespace

bool ToRgb24(uint8_t* destination, const uint8_t* frame, size_t frameBytes, int32_t width,
             int32_t height) {
    size_t rows = 0;
    size_t pixels = 0;
    if (destination == nullptr || frame == nullptr)
        return false;
    if (!FrameGeometry(width, height, rows, pixels) || frameBytes < pixels * 4)
        return false;
    static const ConvertRowFunction convertRow = ChooseConvertRow();
    const auto columns = static_cast<size_t>(width);
    for (size_t i = 0; i < rows; ++i) {
        const size_t sourceRow = height > 0 ? i : rows - 1 - i;
        convertRow(destination + i * columns * 3, frame + sourceRow * columns * 4, columns);
    }
#ifdef ORVX_HAVE_SHUFFLE_ROW
    // Streaming stores are weakly ordered: make them visible before the buffer is handed on.
    _mm_sfence();
#endif
    return true;
}

JpegBuffer::~JpegBuffer() {
    std::free(data_);
}

JpegBuffer::JpegBuffer(JpegBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

JpegBuffer& JpegBuffer::operator=(JpegBuffer&& other) noexcept {
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

JpegBuffer EncodeJpeg(const uint8_t* rgb, int32_t width, int32_t height) {
    size_t rows = 0;
    size_t pixels = 0;
    if (rgb == nullptr || height <= 0 || !FrameGeometry(width, height, rows, pixels))
        return {};
    const RgbRows picture{rgb, width, height};
    const MemoryDestination out =
        CompressToBuffer({width, height, JCS_RGB, nullptr, WriteRgbRows, &picture}, pixels);
    return out.buffer != nullptr ? JpegBuffer(out.buffer, out.used) : JpegBuffer{};
}

}  // namespace orvx

namespace orvx {
namespace {

struct YuvGeometry {
    int verticalSampling = 1;   // 1 for 4:2:2, 2 for 4:2:0
    size_t lumaRowBytes = 0;    // padded to a whole MCU (16 pixels)
    size_t chromaRowBytes = 0;  // half of it
    int lumaRows = 8;           // rows of one pass: 8 * verticalSampling
    int chromaRows = 8;
};

bool IsPacked(YuvLayout layout) {
    return layout == YuvLayout::Yuy2 || layout == YuvLayout::Yvyu || layout == YuvLayout::Uyvy;
}

// Byte offsets of Y0, U, Y1, V inside a packed pixel pair.
void PackedOffsets(YuvLayout layout, int* y0, int* u, int* y1, int* v) {
    switch (layout) {
        case YuvLayout::Yvyu:
            *y0 = 0, *v = 1, *y1 = 2, *u = 3;
            return;
        case YuvLayout::Uyvy:
            *u = 0, *y0 = 1, *v = 2, *y1 = 3;
            return;
        default:
            *y0 = 0, *u = 1, *y1 = 2, *v = 3;
            return;
    }
}

struct PackedOrder {
    int y0, u, y1, v;
};

// One packed 4:2:2 row into its Y, U and V rows, `pairs` pixel pairs.
void DeinterleaveRowPortable(const uint8_t* __restrict in, uint8_t* __restrict y,
                             uint8_t* __restrict u, uint8_t* __restrict v, size_t pairs,
                             const PackedOrder& o) {
    for (size_t i = 0; i < pairs; ++i) {
        const uint8_t* p = in + 4 * i;
        y[2 * i] = p[o.y0];
        y[2 * i + 1] = p[o.y1];
        u[i] = p[o.u];
        v[i] = p[o.v];
    }
}

#ifdef ORVX_HAVE_SHUFFLE_ROW
// Eight pixel pairs (32 bytes) per step: byte shuffles gather the Y, U and V bytes of each
// 16-byte half, and the halves are joined. About three times faster than the byte loop, which
// is a tenth of a 1080p encode.
__attribute__((target("ssse3"))) void DeinterleaveRowShuffle(const uint8_t* __restrict in,
                                                             uint8_t* __restrict y,
                                                             uint8_t* __restrict u,
                                                             uint8_t* __restrict v, size_t pairs,
                                                             const PackedOrder& o) {
    auto mask = [](int first, int second, int count) {
        alignas(16) int8_t bytes[16];
        for (int k = 0; k < 16; ++k)
            bytes[k] = -1;
        for (int k = 0; k < count; ++k) {
            bytes[second < 0 ? k : 2 * k] = static_cast<int8_t>(first + 4 * k);
            if (second >= 0)
                bytes[2 * k + 1] = static_cast<int8_t>(second + 4 * k);
        }
        return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
    };
    const __m128i lumaOrder = mask(o.y0, o.y1, 4);
    const __m128i uOrder = mask(o.u, -1, 4);
    const __m128i vOrder = mask(o.v, -1, 4);
    size_t i = 0;
    for (; i + 8 <= pairs; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * i + 16));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(y + 2 * i),
            _mm_unpacklo_epi64(_mm_shuffle_epi8(a, lumaOrder), _mm_shuffle_epi8(b, lumaOrder)));
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(u + i),
            _mm_unpacklo_epi32(_mm_shuffle_epi8(a, uOrder), _mm_shuffle_epi8(b, uOrder)));
        _mm_storel_epi64(
            reinterpret_cast<__m128i*>(v + i),
            _mm_unpacklo_epi32(_mm_shuffle_epi8(a, vOrder), _mm_shuffle_epi8(b, vOrder)));
    }
    DeinterleaveRowPortable(in + 4 * i, y + 2 * i, u + i, v + i, pairs - i, o);
}
#endif

using DeinterleaveRowFunction = void (*)(const uint8_t* __restrict, uint8_t* __restrict,
                                         uint8_t* __restrict, uint8_t* __restrict, size_t,
                                         const PackedOrder&);

DeinterleaveRowFunction ChooseDeinterleaveRow() {
#ifdef ORVX_HAVE_SHUFFLE_ROW
    if (__builtin_cpu_supports("ssse3"))
        return DeinterleaveRowShuffle;
#endif
    return DeinterleaveRowPortable;
}

// Repeats the last sample of a row up to the padded width, so the DCT of the last block sees
// the edge continued instead of whatever the scratch held.
void PadRow(uint8_t* row, size_t used, size_t padded) {
    if (used > 0 && used < padded)
        std::memset(row + used, row[used - 1], padded - used);
}

// Fills one pass: lumaRows rows of Y from frame row firstRow on, and the chroma rows that go
// with them. Rows past the bottom repeat the last row.
void FillPass(const YuvFrame& f, const YuvGeometry& g, int32_t firstRow, uint8_t* luma, uint8_t* cb,
              uint8_t* cr) {
    const auto width = static_cast<size_t>(f.width);
    const size_t chromaWidth = (width + 1) / 2;
    const int32_t lastRow = f.height - 1;
    const int32_t chromaHeight = (f.height + g.verticalSampling - 1) / g.verticalSampling;
    if (IsPacked(f.layout)) {
        static const DeinterleaveRowFunction deinterleave = ChooseDeinterleaveRow();
        PackedOrder o{};
        PackedOffsets(f.layout, &o.y0, &o.u, &o.y1, &o.v);
        for (int r = 0; r < g.lumaRows; ++r) {
            const int32_t row = std::min(firstRow + r, lastRow);
            const uint8_t* in = f.planes[0] + static_cast<size_t>(row) * f.strides[0];
            uint8_t* y = luma + static_cast<size_t>(r) * g.lumaRowBytes;
            uint8_t* u = cb + static_cast<size_t>(r) * g.chromaRowBytes;
            uint8_t* v = cr + static_cast<size_t>(r) * g.chromaRowBytes;
            const size_t pairs = width / 2;
            deinterleave(in, y, u, v, pairs, o);
            if (width % 2 != 0) {  // an odd last pixel still has its pair's chroma
                const uint8_t* p = in + 4 * pairs;
                y[2 * pairs] = p[o.y0];
                u[pairs] = p[o.u];
                v[pairs] = p[o.v];
            }
            PadRow(y, width, g.lumaRowBytes);
            PadRow(u, chromaWidth, g.chromaRowBytes);
            PadRow(v, chromaWidth, g.chromaRowBytes);
        }
        return;
    }
    for (int r = 0; r < g.lumaRows; ++r) {
        const int32_t row = std::min(firstRow + r, lastRow);
        uint8_t* y = luma + static_cast<size_t>(r) * g.lumaRowBytes;
        std::memcpy(y, f.planes[0] + static_cast<size_t>(row) * f.strides[0], width);
        PadRow(y, width, g.lumaRowBytes);
    }
    const int32_t firstChromaRow = firstRow / g.verticalSampling;
    for (int r = 0; r < g.chromaRows; ++r) {
        const int32_t row = std::min(firstChromaRow + r, chromaHeight - 1);
        uint8_t* u = cb + static_cast<size_t>(r) * g.chromaRowBytes;
        uint8_t* v = cr + static_cast<size_t>(r) * g.chromaRowBytes;
        if (f.layout == YuvLayout::Nv12 || f.layout == YuvLayout::Nv21) {
            const uint8_t* in = f.planes[1] + static_cast<size_t>(row) * f.strides[1];
            const bool swapped = f.layout == YuvLayout::Nv21;
            for (size_t i = 0; i < chromaWidth; ++i) {
                u[i] = in[2 * i + (swapped ? 1 : 0)];
                v[i] = in[2 * i + (swapped ? 0 : 1)];
            }
        } else {
            const int uPlane = f.layout == YuvLayout::Yv12 ? 2 : 1;
            const int vPlane = f.layout == YuvLayout::Yv12 ? 1 : 2;
            std::memcpy(u, f.planes[uPlane] + static_cast<size_t>(row) * f.strides[uPlane],
                        chromaWidth);
            std::memcpy(v, f.planes[vPlane] + static_cast<size_t>(row) * f.strides[vPlane],
                        chromaWidth);
        }
        PadRow(u, chromaWidth, g.chromaRowBytes);
        PadRow(v, chromaWidth, g.chromaRowBytes);
    }
}

// Raw YCbCr input: one frame, its geometry and the encoder's scratch rows.
struct YuvRows {
    const YuvFrame& f;
    const YuvGeometry& g;
    uint8_t* scratch;
};

// Raw data in, luma sampled 2 x verticalSampling against chroma.
void ConfigureYuv(jpeg_compress_struct& info, const void* context) {
    const YuvGeometry& g = static_cast<const YuvRows*>(context)->g;
    jpeg_set_colorspace(&info, JCS_YCbCr);
    info.raw_data_in = TRUE;
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = g.verticalSampling;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}

void WriteYuvRows(jpeg_compress_struct& info, const void* context) {
    const auto& in = *static_cast<const YuvRows*>(context);
    const YuvFrame& f = in.f;
    const YuvGeometry& g = in.g;
    uint8_t* luma = in.scratch;
    uint8_t* cb = luma + g.lumaRowBytes * static_cast<size_t>(g.lumaRows);
    uint8_t* cr = cb + g.chromaRowBytes * static_cast<size_t>(g.chromaRows);
    JSAMPROW lumaRows[16];
    JSAMPROW cbRows[8];
    JSAMPROW crRows[8];
    for (int r = 0; r < g.lumaRows; ++r)
        lumaRows[r] = luma + static_cast<size_t>(r) * g.lumaRowBytes;
    for (int r = 0; r < g.chromaRows; ++r) {
        cbRows[r] = cb + static_cast<size_t>(r) * g.chromaRowBytes;
        crRows[r] = cr + static_cast<size_t>(r) * g.chromaRowBytes;
    }
    JSAMPARRAY planes[3] = {lumaRows, cbRows, crRows};
    for (int32_t row = 0; row < f.height; row += g.lumaRows) {
        FillPass(f, g, row, luma, cb, cr);
        jpeg_write_raw_data(&info, planes, static_cast<JDIMENSION>(g.lumaRows));
    }
}

bool PlanesPresent(const YuvFrame& f) {
    const int count = IsPacked(f.layout)                                           ? 1
                      : f.layout == YuvLayout::Nv12 || f.layout == YuvLayout::Nv21 ? 2
                                                                                   : 3;
    const size_t width = static_cast<size_t>(f.width);
    const size_t minimum[3] = {IsPacked(f.layout) ? (width + 1) / 2 * 4 : width,
                               count == 2 ? (width + 1) / 2 * 2 : (width + 1) / 2, (width + 1) / 2};
    for (int p = 0; p < count; ++p) {
        if (f.planes[p] == nullptr || f.strides[p] < minimum[p])
            return false;
    }
    return true;
}

}  // namespace

JpegBuffer YuvJpegEncoder::Encode(const YuvFrame& frame) {
    size_t rows = 0;
    size_t pixels = 0;
    if (frame.height <= 0 || frame.width > 65500 || frame.height > 65500 ||
        !FrameGeometry(frame.width, frame.height, rows, pixels) || !PlanesPresent(frame)) {
        return {};
    }
    YuvGeometry g;
    g.verticalSampling = IsPacked(frame.layout) ? 1 : 2;
    g.lumaRowBytes = (static_cast<size_t>(frame.width) + 15) / 16 * 16;
    g.chromaRowBytes = g.lumaRowBytes / 2;
    g.lumaRows = 8 * g.verticalSampling;
    g.chromaRows = 8;
    scratch_.resize(g.lumaRowBytes * static_cast<size_t>(g.lumaRows) +
                    2 * g.chromaRowBytes * static_cast<size_t>(g.chromaRows));
    const YuvRows picture{frame, g, scratch_.data()};
    const MemoryDestination out = CompressToBuffer(
        {frame.width, frame.height, JCS_YCbCr, ConfigureYuv, WriteYuvRows, &picture}, pixels);
    return out.buffer != nullptr ? JpegBuffer(out.buffer, out.used) : JpegBuffer{};
}

}  // namespace orvx
