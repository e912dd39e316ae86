#include "capture/render/frame_decoder.h"

#include <jerror.h>
#include <jpeglib.h>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

namespace orvx {
namespace {

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "JCS_EXT_BGRA matches Format_RGB32 only on little-endian machines");

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool damaged;
};

// libjpeg's default ends the process; ours returns to the setjmp of the step that failed.
[[noreturn]] void OnFatalError(j_common_ptr decoder) {
    std::longjmp(reinterpret_cast<ErrorManager*>(decoder->err)->jump, 1);
}

// Warnings that mean picture data is missing or broken: the decoder would fill the rest with
// grey, so the picture is refused like one that does not decode. Benign warnings (such as
// extraneous bytes before a marker, common with cheap cameras) are accepted. Nothing is printed.
void OnMessage(j_common_ptr decoder, int level) {
    if (level != -1)
        return;
    auto* errors = reinterpret_cast<ErrorManager*>(decoder->err);
    switch (errors->base.msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
            errors->damaged = true;
            break;
        default:
            break;
    }
}

// Each step runs under its own setjmp and keeps no C++ object with a destructor in its frame,
// so a longjmp out of libjpeg skips nothing that needs cleaning up.
bool Create(jpeg_decompress_struct* decoder, ErrorManager* errors) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_create_decompress(decoder);
    return true;
}

bool ReadHeader(jpeg_decompress_struct* decoder, ErrorManager* errors, const uint8_t* jpeg,
                size_t length) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_mem_src(decoder, jpeg, static_cast<unsigned long>(length));
    return jpeg_read_header(decoder, TRUE) == JPEG_HEADER_OK;
}

bool StartDecoding(jpeg_decompress_struct* decoder, ErrorManager* errors) {
    if (setjmp(errors->jump) != 0)
        return false;
    return jpeg_start_decompress(decoder) != 0;
}

bool ReadRows(jpeg_decompress_struct* decoder, ErrorManager* errors, uchar* bits,
              qsizetype bytesPerLine) {
    if (setjmp(errors->jump) != 0)
        return false;
    while (decoder->output_scanline < decoder->output_height) {
        JSAMPROW row = bits + bytesPerLine * static_cast<qsizetype>(decoder->output_scanline);
        if (jpeg_read_scanlines(decoder, &row, 1) != 1)
            return false;
    }
    return jpeg_finish_decompress(decoder) != 0;
}

bool CalculateOutputSize(jpeg_decompress_struct* decoder, ErrorManager* errors) {
    if (setjmp(errors->jump) != 0)
        return false;
    jpeg_calc_output_dimensions(decoder);
    return true;
}

// Everything after jpeg_create_decompress; the caller destroys the decoder in every case.
bool Decode(jpeg_decompress_struct* decoder, ErrorManager* errors, const uint8_t* jpeg,
            size_t length, QSize target, QImage* picture) {
    if (!ReadHeader(decoder, errors, jpeg, length))
        return false;
    const int64_t pixels = static_cast<int64_t>(decoder->image_width) * decoder->image_height;
    if (pixels <= 0 || pixels > kMaxPicturePixels)
        return false;

    decoder->out_color_space = JCS_EXT_BGRA;  // alpha 0xFF: exactly Format_RGB32's layout
    decoder->scale_num = 1;
    decoder->scale_denom = static_cast<unsigned>(DecodeScaleDenominator(
        QSize(static_cast<int>(decoder->image_width), static_cast<int>(decoder->image_height)),
        target));
    if (!CalculateOutputSize(decoder, errors))
        return false;

    QImage decoded(static_cast<int>(decoder->output_width),
                   static_cast<int>(decoder->output_height), QImage::Format_RGB32);
    if (decoded.isNull())
        return false;
    if (!StartDecoding(decoder, errors))
        return false;
    if (!ReadRows(decoder, errors, decoded.bits(), decoded.bytesPerLine()))
        return false;
    if (errors->damaged)
        return false;
    *picture = std::move(decoded);
    return true;
}

}  // namespace

int DecodeScaleDenominator(QSize picture, QSize target) {
    if (target.width() <= 0 || target.height() <= 0)
        return 1;
    for (int denominator : {8, 4, 2}) {
        const int width = (picture.width() + denominator - 1) / denominator;
        const int height = (picture.height() + denominator - 1) / denominator;
        if (width >= target.width() && height >= target.height())
            return denominator;
    }
    return 1;
}

bool DecodeJpegFrame(const uint8_t* jpeg, size_t length, QSize target, QImage* picture) {
    if (jpeg == nullptr || length == 0 || picture == nullptr)
        return false;
    jpeg_decompress_struct decoder{};
    ErrorManager errors{};
    decoder.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnFatalError;
    errors.base.emit_message = OnMessage;
    if (!Create(&decoder, &errors))
        return false;
    const bool decoded = Decode(&decoder, &errors, jpeg, length, target, picture);
    jpeg_destroy_decompress(&decoder);
    return decoded;
}

}  // namespace orvx
