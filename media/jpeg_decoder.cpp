#include "media/jpeg_decoder.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace orvx {

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "JCS_EXT_BGRA matches Format_RGB32 only on little-endian machines");

constexpr uint64_t kMiB = 1ULL << 20;
constexpr uint64_t kBytesPerBlock = DCTSIZE2 * sizeof(JCOEF);

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool damaged;
    int code;  // the message code of the error or damage warning that ended the decode
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default ends the process; ours keeps the words and returns to the setjmp of the
// step that failed.
[[noreturn]] void OnFatalError(j_common_ptr decoder) {
    auto* errors = reinterpret_cast<ErrorManager*>(decoder->err);
    errors->code = errors->base.msg_code;
    (*errors->base.format_message)(decoder, errors->message);
    std::longjmp(errors->jump, 1);
}

bool IsDamage(int code) {
    switch (code) {
        case JWRN_JPEG_EOF:       // "Premature end of JPEG file"
        case JWRN_HIT_MARKER:     // "Corrupt JPEG data: premature end of data segment"
        case JWRN_HUFF_BAD_CODE:  // "Corrupt JPEG data: bad Huffman code"
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:  // a restart marker lost
            return true;
        default:
            return false;
    }
}

// A warning of missing or broken data ends the decode at once: libjpeg would go on and fill
// the rest with grey, which is no picture to show. Other warnings are kept quiet.
void OnMessage(j_common_ptr decoder, int level) {
    auto* errors = reinterpret_cast<ErrorManager*>(decoder->err);
    if (level != -1 || !IsDamage(errors->base.msg_code))
        return;
    errors->damaged = true;
    errors->code = errors->base.msg_code;
    (*errors->base.format_message)(decoder, errors->message);
    std::longjmp(errors->jump, 1);
}

// Each step runs under its own setjmp and keeps no C++ object with a destructor in its frame,
// so a longjmp out of libjpeg skips nothing that needs cleaning up.
bool Create(jpeg_decompress_struct* decoder, ErrorManager* errors, uint64_t maxBytes) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_decompress(decoder);
    decoder->mem->max_memory_to_use = static_cast<long>(maxBytes);
    return true;
}

bool ReadHeaderStep(jpeg_decompress_struct* decoder, ErrorManager* errors, const uint8_t* jpeg,
                    size_t length) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_mem_src(decoder, jpeg, static_cast<unsigned long>(length));
    return jpeg_read_header(decoder, TRUE) == JPEG_HEADER_OK;
}

bool CalculateOutputSize(jpeg_decompress_struct* decoder, ErrorManager* errors) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_calc_output_dimensions(decoder);
    return true;
}

bool IsInk(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

// CMYK to B G R 0xFF. Adobe's pictures (the ones with its marker) store the inks inverted, 255
// meaning none; the others store them plain.
void InkRowToBgrx(const JSAMPLE* ink, uint8_t* out, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, ink += 4, out += 4) {
        const int c = inverted ? ink[0] : 255 - ink[0];
        const int m = inverted ? ink[1] : 255 - ink[1];
        const int y = inverted ? ink[2] : 255 - ink[2];
        const int k = inverted ? ink[3] : 255 - ink[3];
        out[0] = static_cast<uint8_t>((y * k + 127) / 255);
        out[1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[2] = static_cast<uint8_t>((c * k + 127) / 255);
        out[3] = 0xFF;
    }
}

// Puts the rows into the caller's picture (pixels, bytesPerLine apart) or, when sink is set,
// hands them to it one at a time. Nothing with a destructor lives in this frame: libjpeg's
// errors leave it by longjmp.
bool DecodeStep(jpeg_decompress_struct* decoder, ErrorManager* errors, uint8_t* pixels,
                size_t bytesPerLine, JpegRowSink* sink) {
    if (setjmp(errors->jump) != 0)
        return false;
    if (!jpeg_start_decompress(decoder))
        return false;
    const auto common = reinterpret_cast<j_common_ptr>(decoder);
    const JDIMENSION rowBytes = decoder->output_width * 4;
    const bool ink = IsInk(decoder->out_color_space);
    // An Adobe marker on a CMYK picture means inverted inks (Photoshop's and most others').
    const bool inverted = decoder->saw_Adobe_marker;
    if (ink) {
        JSAMPARRAY inkRow = (*decoder->mem->alloc_sarray)(common, JPOOL_IMAGE, rowBytes, 1);
        JSAMPARRAY sinkRow = sink != nullptr
                                 ? (*decoder->mem->alloc_sarray)(common, JPOOL_IMAGE, rowBytes, 1)
                                 : nullptr;
        while (decoder->output_scanline < decoder->output_height) {
            const JDIMENSION y = decoder->output_scanline;
            uint8_t* out = sinkRow != nullptr ? sinkRow[0] : pixels + bytesPerLine * y;
            if (jpeg_read_scanlines(decoder, inkRow, 1) != 1)
                return false;
            InkRowToBgrx(inkRow[0], out, decoder->output_width, inverted);
            if (sink != nullptr)
                sink->TakeRow(static_cast<int>(y), out);
        }
        return true;
    }
    // As many rows a call as the decoder makes at once (two for 4:2:0 with merged upsampling),
    // so it never has to keep a row back and copy it out on the next call.
    const auto batch = static_cast<JDIMENSION>(std::clamp(decoder->rec_outbuf_height, 1, 4));
    // A sink's rows start 4 bytes past a 32-byte boundary: libjpeg-turbo's vector colour
    // converters write an aligned row with non-temporal stores, past the cache, and a sink
    // that reads the row straight back would fetch it from memory again (a third of a 1080p
    // decode's time); an unaligned row is written through the cache.
    constexpr size_t kSinkRowOffset = 4;
    JSAMPARRAY sinkRows =
        sink != nullptr
            ? (*decoder->mem->alloc_sarray)(
                  common, JPOOL_IMAGE, rowBytes + static_cast<JDIMENSION>(kSinkRowOffset), batch)
            : nullptr;
    JSAMPROW rows[4];
    while (decoder->output_scanline < decoder->output_height) {
        const JDIMENSION y = decoder->output_scanline;
        const JDIMENSION wanted = std::min(batch, decoder->output_height - y);
        for (JDIMENSION i = 0; i < wanted; ++i)
            rows[i] = sinkRows != nullptr ? sinkRows[i] + kSinkRowOffset
                                          : pixels + bytesPerLine * (y + i);
        const JDIMENSION read = jpeg_read_scanlines(decoder, rows, wanted);
        if (read == 0)
            return false;
        for (JDIMENSION i = 0; sink != nullptr && i < read; ++i)
            sink->TakeRow(static_cast<int>(y + i), rows[i]);
    }
    // Every row is there; what follows the last scan (the end marker) is not read.
    return true;
}

std::string Size(const jpeg_decompress_struct& decoder) {
    return std::to_string(decoder.image_width) + "x" + std::to_string(decoder.image_height);
}

// The memory a decode takes: the output, the whole picture's coefficients when they must all
// be held (a progressive picture, or one whose components come in separate scans), and the
// row buffers of every component.
uint64_t DecodeBytes(const jpeg_decompress_struct& decoder) {
    uint64_t bytes = static_cast<uint64_t>(decoder.output_width) * decoder.output_height * 4;
    const bool wholePicture =
        decoder.progressive_mode || decoder.comps_in_scan < decoder.num_components;
    for (int i = 0; i < decoder.num_components; ++i) {
        const jpeg_component_info& component = decoder.comp_info[i];
        const auto roundUp = [](uint64_t value, uint64_t step) {
            return step == 0 ? value : (value + step - 1) / step * step;
        };
        const uint64_t blocksWide = roundUp(component.width_in_blocks, component.h_samp_factor);
        const uint64_t blocksHigh = roundUp(component.height_in_blocks, component.v_samp_factor);
        if (wholePicture)
            bytes += blocksWide * blocksHigh * kBytesPerBlock;
        // A few block rows of samples and coefficients at a time.
        bytes +=
            blocksWide * DCTSIZE * DCTSIZE * 4 * static_cast<uint64_t>(decoder.max_v_samp_factor);
    }
    return bytes;
}

}  // namespace

struct JpegDecoder::State {
    const uint8_t* jpeg = nullptr;
    size_t length = 0;
    JpegDecodeLimits limits;
    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    bool created = false;
    bool headerRead = false;
    bool prepared = false;
    std::string error;

    std::string LibjpegWords() const { return errors.message; }
    bool OutOfMemory() const {
        return errors.code == JERR_OUT_OF_MEMORY || errors.code == JERR_NO_BACKING_STORE;
    }
};

JpegDecoder::JpegDecoder(const uint8_t* jpeg, size_t length, JpegDecodeLimits limits)
    : state_(std::make_unique<State>()) {
    state_->jpeg = jpeg;
    state_->length = length;
    state_->limits = limits;
    state_->decoder.err = jpeg_std_error(&state_->errors.base);
    state_->errors.base.error_exit = OnFatalError;
    state_->errors.base.emit_message = OnMessage;
    state_->created = Create(&state_->decoder, &state_->errors, limits.maxBytes);
}

JpegDecoder::~JpegDecoder() {
    if (state_->created)
        jpeg_destroy_decompress(&state_->decoder);
}

bool JpegDecoder::ReadHeader() {
    State& s = *state_;
    if (!s.created) {
        s.error = "cannot start the JPEG decoder";
        return false;
    }
    if (s.jpeg == nullptr || s.length == 0) {
        s.error = "not a JPEG picture";
        return false;
    }
    if (!ReadHeaderStep(&s.decoder, &s.errors, s.jpeg, s.length) || s.decoder.image_width == 0 ||
        s.decoder.image_height == 0) {
        s.error = "not a JPEG picture";
        if (s.errors.message[0] != '\0')
            s.error += " (" + s.LibjpegWords() + ")";
        return false;
    }
    const int64_t pixels = static_cast<int64_t>(s.decoder.image_width) * s.decoder.image_height;
    if (pixels > s.limits.maxPixels) {
        s.error = "picture too large: " + Size(s.decoder) + ", more than " +
                  std::to_string(s.limits.maxPixels / 1'000'000) + " megapixels";
        return false;
    }
    s.headerRead = true;
    return true;
}

int JpegDecoder::Width() const {
    return static_cast<int>(state_->decoder.image_width);
}
int JpegDecoder::Height() const {
    return static_cast<int>(state_->decoder.image_height);
}
bool JpegDecoder::Progressive() const {
    return state_->decoder.progressive_mode != 0;
}

bool JpegDecoder::Prepare(JpegScale scale, JpegDct dct, int* outputWidth, int* outputHeight,
                          JpegUpsampling upsampling) {
    State& s = *state_;
    if (!s.headerRead || s.prepared) {
        s.error = "the JPEG decoder is used out of order";
        return false;
    }
    s.decoder.out_color_space = IsInk(s.decoder.jpeg_color_space) ? JCS_CMYK : JCS_EXT_BGRA;
    s.decoder.scale_num = static_cast<unsigned>(std::clamp(scale.eighths, 1, 8));
    s.decoder.scale_denom = 8;
    s.decoder.dct_method = dct == JpegDct::Fast ? JDCT_IFAST : JDCT_ISLOW;
    s.decoder.do_fancy_upsampling = upsampling == JpegUpsampling::Smooth ? TRUE : FALSE;
    if (!CalculateOutputSize(&s.decoder, &s.errors)) {
        s.error = "unsupported JPEG picture (" + s.LibjpegWords() + ")";
        return false;
    }
    const uint64_t bytes = DecodeBytes(s.decoder);
    if (bytes > s.limits.maxBytes) {
        s.error = "picture too large: " + Size(s.decoder) +
                  (s.decoder.progressive_mode ? " progressive" : "") + " needs " +
                  std::to_string((bytes + kMiB - 1) / kMiB) + " MiB to decode, more than the " +
                  std::to_string(s.limits.maxBytes / kMiB) + " MiB allowed";
        return false;
    }
    *outputWidth = static_cast<int>(s.decoder.output_width);
    *outputHeight = static_cast<int>(s.decoder.output_height);
    s.prepared = true;
    return true;
}

bool JpegDecoder::Decode(uint8_t* pixels, size_t bytesPerLine) {
    if (pixels == nullptr) {
        state_->error = "the JPEG decoder is used out of order";
        return false;
    }
    return DecodeInto(pixels, bytesPerLine, nullptr);
}

bool JpegDecoder::DecodeRows(JpegRowSink& sink) {
    return DecodeInto(nullptr, 0, &sink);
}

bool JpegDecoder::DecodeInto(uint8_t* pixels, size_t bytesPerLine, JpegRowSink* sink) {
    State& s = *state_;
    if (!s.prepared) {
        s.error = "the JPEG decoder is used out of order";
        return false;
    }
    s.prepared = false;  // once
    if (DecodeStep(&s.decoder, &s.errors, pixels, bytesPerLine, sink))
        return true;
    if (s.OutOfMemory()) {
        s.error = "picture too large: " + Size(s.decoder) + " needs more than the " +
                  std::to_string(s.limits.maxBytes / kMiB) + " MiB allowed to decode";
    } else if (s.errors.code == JERR_CONVERSION_NOTIMPL) {
        s.error = "unsupported JPEG picture (" + s.LibjpegWords() + ")";
    } else {
        s.error = "damaged JPEG picture (" +
                  (s.errors.message[0] != '\0' ? s.LibjpegWords() : "the data ends early") + ")";
    }
    return false;
}

const std::string& JpegDecoder::Error() const {
    return state_->error;
}

}  // namespace orvx
