// Decoding the cameras' JPEG pictures for the video widget.
//
// Every picture is decoded from scratch (nothing is kept between frames) with libjpeg-turbo.
// A picture much larger than the surface it will be drawn on is decoded at 1/2, 1/4 or 1/8
// of its size by the decoder's DCT scaling, never below the target size, which saves most of
// the decoding time without losing visible detail. The other eighths (3/8, 5/8, 3/4, 7/8) are
// not used: libjpeg-turbo has no vector code for their transforms, and measured on 1280x720
// and 1920x1080 camera pictures they cost as much as a full-size decode or more.
//
// Failure is a value: a picture that is not a decodable JPEG, is truncated or damaged, claims
// more than kMaxPicturePixels or needs more memory to decode than media's JpegDecoder allows
// (kMaxJpegDecodeBytes) gives false and leaves the caller's previous picture as
// it was, so the widget goes on showing it. Nothing is printed and the process never ends on
// bad input. Any thread; no shared state.
#pragma once

#include <QImage>
#include <QSize>
#include <cstddef>
#include <cstdint>

namespace orvx {

// Larger pictures are refused before any pixel memory is taken (a hostile or broken stream
// could otherwise claim 65535 x 65535 pixels).
inline constexpr int64_t kMaxPicturePixels = 8192LL * 8192LL;

// Decodes jpeg[0, length) into *picture (QImage::Format_RGB32). target is the size the picture
// will be drawn at; an empty target decodes at full size. true on success; on failure
// *picture is untouched.
bool DecodeJpegFrame(const uint8_t* jpeg, size_t length, QSize target, QImage* picture);

// The picture made ready to be drawn on a surface of the given size at zoomLevel, as
// DecodeJpegFrame followed by FitPictureToSurface (frame_resampler.h): decoded for
// DecodeTargetSize(surface, zoomLevel), with the live view's fast chroma upsampling and DCT,
// then resampled to exactly surface. true on success; on failure *picture is untouched. An
// empty surface decodes at full size and keeps that size.
bool DecodeJpegForSurface(const uint8_t* jpeg, size_t length, QSize surface, int32_t zoomLevel,
                          QImage* picture);

// The DCT scaling denominator (1, 2, 4 or 8) for a picture of the given size: the largest
// that keeps both sides at or above target's.
int DecodeScaleDenominator(QSize picture, QSize target);

}  // namespace orvx
