// libFuzzer target: a picture file of any bytes, decoded as the gallery decodes it (as a
// thumbnail, and at full size as the annotator and the report do) and as the live view
// decodes a camera's picture (also row by row, resampled to the surface's size). It must never
// read outside the bytes, never take more memory than the decoder's bound (scripts/fuzz runs
// it with -malloc_limit_mb just above it), and either give a picture of the size the header
// declares (or the surface's) or say why not.
#include <QImage>
#include <QSize>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "capture/render/frame_decoder.h"
#include "gallery/thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const QSize box :
         {QSize(orvx::gallery::kThumbnailWidth, orvx::gallery::kThumbnailHeight), QSize()}) {
        std::string error;
        int32_t width = 0, height = 0;
        const QImage picture = orvx::gallery::DecodeJpegScaled(bytes, box, &error, &width, &height);
        if (picture.isNull() && error.empty())
            std::abort();
        if (!picture.isNull() && box.isEmpty() &&
            (picture.width() != width || picture.height() != height))
            std::abort();
    }
    QImage frame;
    orvx::DecodeJpegFrame(data, size, QSize(640, 480), &frame);
    // Decoded row by row straight into the surface's size, zoomed: exactly that size or nothing.
    QImage fitted;
    if (orvx::DecodeJpegForSurface(data, size, QSize(320, 180), 2, &fitted) &&
        fitted.size() != QSize(320, 180))
        std::abort();
    return 0;
}
