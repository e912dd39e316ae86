// Small pictures of stills and recordings for the gallery, decoded at reduced size: a JPEG
// through libjpeg-turbo's DCT scaling (1/2, 1/4, 1/8 of the full decode), a bitmap through Qt's
// reader, a recording through its first picture. Any thread (QImage without a screen).
#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <string>
#include <string_view>

#include "gallery/media_scan.h"

namespace orvx::gallery {

// The box a thumbnail fits in, aspect kept.
inline constexpr int kThumbnailWidth = 160;
inline constexpr int kThumbnailHeight = 120;

struct Thumbnail {
    QImage image;       // null when the file gave no picture: the page draws a placeholder
    std::string error;  // why there is no picture ("cannot read ...", "not a picture")
    int32_t width = 0;  // the full picture's size when known
    int32_t height = 0;
    int64_t durationMs = -1;  // recordings: duration (0 when the header has no rate), else -1
    uint32_t frameCount = 0;  // recordings
};

// Decodes JPEG bytes scaled so that the result just covers `box` (then smoothed down to fit
// it). A null box decodes at full size. Null image and error set for bytes that are not a
// whole JPEG picture (a truncated picture is refused, not shown half grey).
QImage DecodeJpegScaled(std::string_view jpeg, QSize box, std::string* error,
                        int32_t* fullWidth = nullptr, int32_t* fullHeight = nullptr);

// The thumbnail of one file of the given kind, fitted into box.
Thumbnail MakeThumbnail(const std::string& path, MediaKind kind,
                        QSize box = QSize(kThumbnailWidth, kThumbnailHeight));

// A picture at up to `box` (the report's and the annotator's use): JPEG scaled on decode and
// turned upright by its EXIF orientation, bitmaps read whole and scaled, recordings by their
// first picture. Null image and error on failure.
QImage LoadPicture(const std::string& path, MediaKind kind, QSize box, std::string* error);

// A picture decoded as stored, turned and mirrored upright by its EXIF orientation (1..8;
// anything else leaves it as it is).
QImage Upright(QImage image, int orientation);

// The full size of a picture file from its header alone (JPEG or bitmap), as shown upright
// (EXIF orientation); false when the header cannot be read.
bool PictureSize(const std::string& path, int32_t* width, int32_t* height);

// JPEG bytes of an image (quality 0-100); empty with error on failure.
std::string EncodeJpeg(const QImage& image, int quality, std::string* error);

// Reads a whole file; false with error "cannot read <path>: <cause>".
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);

}  // namespace orvx::gallery
