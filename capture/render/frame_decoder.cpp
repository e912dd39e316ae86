/*
 * Decodes camera JPEG pictures into RGB32 QImages at a reduced DCT scale chosen from the size they
 * will be drawn at. DecodeJpegFrame takes the exact path: PrepareScaled reads the header and picks
 * the scale, then DecodeScaled fills a whole QImage. DecodeJpegForSurface uses the fast DCT and
 * upsampling and streams each decoded row through ResamplingSink into a NearestRowResampler, so
 * the decoded picture is never stored whole. Both write the caller's picture only after every step
 * has succeeded.
 */
#include "capture/render/frame_decoder.h"

#include <new>

#include "capture/render/frame_geometry.h"
#include "capture/render/frame_resampler.h"
#include "media/jpeg_decoder.h"

namespace orvx {

int DecodeScaleDenominator(QSize picture, QSize target) {
    if (target.width() <= 0 || target.height() <= 0)
        return 1;
    // Tries the largest denominator first, with sides rounded up. For example, 1920x1080 with a
    // 480x270 target: /8 gives 240x135, which is too small; /4 gives 480x270, which is kept, so
    // the result is 4.
    for (int denominator : {8, 4, 2}) {
        const int width = (picture.width() + denominator - 1) / denominator;
        const int height = (picture.height() + denominator - 1) / denominator;
        if (width >= target.width() && height >= target.height())
            return denominator;
    }
    return 1;
}

namespace {

// How a live picture is decoded: Exact as the gallery and the annotator do, or Fast for the
// video surface, where a picture is on screen for a thirtieth of a second and mostly shrunk.
enum class DecodeSpeed { Exact, Fast };

// Reads the header and chooses the scale for target; the output size in *width, *height.
bool PrepareScaled(JpegDecoder& decoder, QSize target, DecodeSpeed speed, int* width, int* height) {
    if (!decoder.ReadHeader())
        return false;
    const int denominator =
        DecodeScaleDenominator(QSize(decoder.Width(), decoder.Height()), target);
    const bool fast = speed == DecodeSpeed::Fast;
    // The scale goes over as 8 / denominator, so a denominator of 4 is passed as 2.
    return decoder.Prepare(JpegScale{8 / denominator}, fast ? JpegDct::Fast : JpegDct::Accurate,
                           width, height, fast ? JpegUpsampling::Fast : JpegUpsampling::Smooth);
}

bool DecodeScaled(const uint8_t* jpeg, size_t length, QSize target, DecodeSpeed speed,
                  QImage* picture) {
    if (jpeg == nullptr || length == 0 || picture == nullptr)
        return false;
    JpegDecoder decoder(jpeg, length, JpegDecodeLimits{kMaxPicturePixels, kMaxJpegDecodeBytes});
    int width = 0, height = 0;
    if (!PrepareScaled(decoder, target, speed, &width, &height))
        return false;
    // A failed allocation gives a null image, which is refused before decoding; rows are written
    // with the image's own stride.
    QImage decoded(width, height, QImage::Format_RGB32);
    if (decoded.isNull() ||
        !decoder.Decode(decoded.bits(), static_cast<size_t>(decoded.bytesPerLine())))
        return false;
    *picture = std::move(decoded);
    return true;
}

// Hands each decoded row straight to the resampler, while it is still in the cache.
class ResamplingSink final : public JpegRowSink {
public:
    explicit ResamplingSink(NearestRowResampler* resampler) : resampler_(resampler) {}
    void TakeRow(int row, const uint8_t* pixels) override {
        resampler_->TakeRow(row, reinterpret_cast<const uint32_t*>(pixels));
    }

private:
    NearestRowResampler* resampler_;
};

}  // namespace

bool DecodeJpegFrame(const uint8_t* jpeg, size_t length, QSize target, QImage* picture) {
    return DecodeScaled(jpeg, length, target, DecodeSpeed::Exact, picture);
}

bool DecodeJpegForSurface(const uint8_t* jpeg, size_t length, QSize surface, int32_t zoomLevel,
                          QImage* picture) {
    // With no surface there is nothing to resample to, so the picture keeps its full decoded size.
    if (surface.isEmpty())
        return DecodeScaled(jpeg, length, QSize(), DecodeSpeed::Fast, picture);
    if (jpeg == nullptr || length == 0 || picture == nullptr)
        return false;
    JpegDecoder decoder(jpeg, length, JpegDecodeLimits{kMaxPicturePixels, kMaxJpegDecodeBytes});
    int width = 0, height = 0;
    if (!PrepareScaled(decoder, DecodeTargetSize(surface, zoomLevel), DecodeSpeed::Fast, &width,
                       &height))
        return false;
    try {
        const QSize decoded(width, height);
        NearestRowResampler resampler(decoded, PictureSourceRect(decoded, surface, zoomLevel),
                                      surface);
        // A null output means the resampler refused an empty size or could not allocate.
        if (resampler.Output().isNull())
            return false;
        ResamplingSink sink(&resampler);
        // Complete fails when the decoder stopped before delivering every source row the output
        // needs, as with a truncated picture.
        if (!decoder.DecodeRows(sink) || !resampler.Complete())
            return false;
        *picture = resampler.Output();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace orvx
