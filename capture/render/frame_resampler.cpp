/*
 * Resamples a source rectangle to an output size by nearest neighbour, driven one source row at a
 * time. NearestRowResampler first works out which source column and row each output pixel reads.
 * It then fills output rows as TakeRow delivers source rows in ascending order, and Complete tells
 * whether every output row was filled. ResampleNearest feeds it from a whole image, and
 * FitPictureToSurface feeds it from the zoom crop.
 */
#include "capture/render/frame_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/render/frame_geometry.h"

namespace orvx {
namespace {

// The source index under the centre of each of `count` destination pixels spread over
// [start, start + length) of a source `limit` pixels long.
std::vector<int> SourceIndices(double start, double length, int count, int limit) {
    std::vector<int> indices(static_cast<size_t>(count));
    const double step = length / count;
    for (int i = 0; i < count; ++i) {
        // Samples at each destination pixel's centre: start 0, length 4 and count 2 give step 2
        // and indices 1 and 3. The clamp keeps rounding from reading outside the source.
        const double at = std::floor(start + (i + 0.5) * step);
        indices[static_cast<size_t>(i)] = static_cast<int>(std::clamp(at, 0.0, limit - 1.0));
    }
    return indices;
}

}  // namespace

NearestRowResampler::NearestRowResampler(QSize sourceSize, const QRectF& sourceRect, QSize size) {
    // Empty inputs leave output_ null and both tables empty, so Complete stays false.
    if (sourceSize.isEmpty() || sourceRect.isEmpty() || size.isEmpty()) {
        return;
    }
    output_ = QImage(size, QImage::Format_RGB32);
    if (output_.isNull()) {
        return;
    }
    columns_ = SourceIndices(sourceRect.x(), sourceRect.width(), size.width(), sourceSize.width());
    rows_ = SourceIndices(sourceRect.y(), sourceRect.height(), size.height(), sourceSize.height());
}

void NearestRowResampler::TakeRow(int sourceRow, const uint32_t* pixels) {
    const size_t rowBytes = columns_.size() * sizeof(uint32_t);
    const size_t width = columns_.size();
    // rows_ never decreases, so one source row fills a run of output rows. Source rows not listed,
    // as when shrinking, pass through with nothing done. Rows must arrive in ascending order, or
    // later runs are never reached.
    for (; nextRow_ < rows_.size() && rows_[nextRow_] == sourceRow; ++nextRow_) {
        const int y = static_cast<int>(nextRow_);
        auto* out = reinterpret_cast<uint32_t*>(output_.scanLine(y));
        if (nextRow_ > 0 && rows_[nextRow_ - 1] == sourceRow) {
            // An enlarged picture repeats rows: copy the one just made.
            std::memcpy(out, output_.constScanLine(y - 1), rowBytes);
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            out[x] = pixels[columns_[x]];
        }
    }
}

bool NearestRowResampler::Complete() const {
    return !output_.isNull() && nextRow_ == rows_.size();
}

QImage ResampleNearest(const QImage& source, const QRectF& sourceRect, QSize size) {
    if (source.isNull() || size.isEmpty() || sourceRect.isEmpty()) {
        return {};
    }
    // For the whole picture at the same size and format, the source itself is returned, shared.
    if (sourceRect == QRectF(source.rect()) && size == source.size() &&
        source.format() == QImage::Format_RGB32) {
        return source;
    }
    const QImage pixels = source.format() == QImage::Format_RGB32
                              ? source
                              : source.convertToFormat(QImage::Format_RGB32);
    NearestRowResampler resampler(pixels.size(), sourceRect, size);
    if (pixels.isNull() || resampler.Output().isNull()) {
        return {};
    }
    // Stops reading rows once every output row is filled.
    for (int y = 0; y < pixels.height() && !resampler.Complete(); ++y) {
        resampler.TakeRow(y, reinterpret_cast<const uint32_t*>(pixels.constScanLine(y)));
    }
    return resampler.Output();
}

QImage FitPictureToSurface(const QImage& picture, QSize surface, int32_t zoomLevel) {
    if (picture.isNull() || surface.isEmpty()) {
        return {};
    }
    return ResampleNearest(picture, PictureSourceRect(picture.size(), surface, zoomLevel), surface);
}

}  // namespace orvx
