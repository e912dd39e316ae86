#include "capture/render/frame_decoder.h"

#include "media/jpeg_decoder.h"

namespace orvx {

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
    JpegDecoder decoder(jpeg, length, JpegDecodeLimits{kMaxPicturePixels, kMaxJpegDecodeBytes});
    if (!decoder.ReadHeader())
        return false;
    const int denominator =
        DecodeScaleDenominator(QSize(decoder.Width(), decoder.Height()), target);
    int width = 0, height = 0;
    if (!decoder.Prepare(JpegScale{8 / denominator}, JpegDct::Accurate, &width, &height))
        return false;
    QImage decoded(width, height, QImage::Format_RGB32);
    if (decoded.isNull() ||
        !decoder.Decode(decoded.bits(), static_cast<size_t>(decoded.bytesPerLine())))
        return false;
    *picture = std::move(decoded);
    return true;
}

}  // namespace orvx
