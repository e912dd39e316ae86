// Bringing a decoded picture to exactly the size it is drawn at, off the user-interface thread,
// so that drawing it is a plain copy into the window.
//
// Nearest pixel, as the video surface has always stretched its pictures: the decoder already
// delivers a picture between the drawn size and twice it (frame_decoder.h), so no pixel of
// detail is skipped that a smoother filter would have kept. The rows can be fed one at a time
// as a decoder makes them (NearestRowResampler), so a full-size picture never has to exist.
// Pure functions and plain objects; any thread, one object per thread.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <vector>

namespace orvx {

// Fills a picture of `size` (QImage::Format_RGB32) from the part sourceRect of a source of
// sourceSize pixels, fed row by row: the destination pixel (x, y) takes the source pixel under
// its centre.
class NearestRowResampler {
public:
    // Output() is null when size or sourceRect is empty or memory runs out.
    NearestRowResampler(QSize sourceSize, const QRectF& sourceRect, QSize size);

    // Source rows in order, each of sourceSize.width() 32-bit pixels; rows the output does not
    // use are passed over. Must not be called when Output() is null.
    void TakeRow(int sourceRow, const uint32_t* pixels);
    // True once every output row is filled.
    bool Complete() const;
    // The picture; complete only when Complete().
    const QImage& Output() const { return output_; }

private:
    QImage output_;
    std::vector<int> columns_;  // the source column of each output column
    std::vector<int> rows_;     // the source row of each output row, ascending
    size_t nextRow_ = 0;        // the first output row not yet filled
};

// The part sourceRect of source (in source pixels) stretched over size, nearest pixel. The
// result is QImage::Format_RGB32 (source is converted first when it is another format); source
// itself (shared, not copied) when sourceRect is the whole picture and size is its size. A null
// image for a null source, an empty size or an empty sourceRect, or when memory runs out.
QImage ResampleNearest(const QImage& source, const QRectF& sourceRect, QSize size);

// A decoded camera picture made ready for a surface of the given size at zoomLevel: the part of
// the stretched picture that the zoom shows (frame_geometry.h), resampled to the surface's
// size. A null image for a null picture or an empty surface.
QImage FitPictureToSurface(const QImage& picture, QSize surface, int32_t zoomLevel);

}  // namespace orvx
