// Turning pictures: a JPEG picture as a JPEG picture (recordings, WiFi snapshots), and rows of
// pixels (USB bitmap snapshots, the re-encode below).
//
//   TurnedJpeg turned = TurnJpeg(jpeg, length, {90, Mirror::None});
//   if (turned.failure) ...keep the picture as it came...
//   else write(turned.bytes)   // turned.lossless: no pixel changed
//
// A JPEG picture is turned without loss (libjpeg-turbo's tjTransform, on the DCT blocks) when
// its size is a whole number of MCUs along the sides the turn moves (8x8 pixels for 4:4:4 and
// grey, 16x8 for 4:2:2, 16x16 for 4:2:0); else it is decoded, its pixels turned and encoded
// again at quality 100 with the same chroma subsampling (4:2:2 and 4:4:0 swap under a quarter
// turn), which keeps its size exactly. Pictures without Huffman tables (MJPEG camera frames)
// are read with the standard tables and written with them. Both ways keep the picture's
// APP1..APP15 and COM segments (EXIF with the time it was taken, ICC profiles) as they are;
// an EXIF thumbnail or orientation tag in them is not turned. A picture with damaged data that
// libjpeg reads with warnings is turned as far as it reads; one it cannot read at all fails.
//
// Pure functions, no shared state (each thread keeps its own libjpeg-turbo handle); any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/failure.h"
#include "media/orientation.h"

namespace orvx {

struct TurnedJpeg {
    std::vector<uint8_t> bytes;  // the turned picture; empty on failure
    bool lossless = false;       // true when the DCT blocks were moved, not re-encoded
    int32_t width = 0;           // of the turned picture
    int32_t height = 0;
    // "cannot turn a JPEG picture: <libjpeg-turbo's words>", "... : picture too large: WxH".
    Outcome failure;
};

// The turned picture. PictureTurn::None gives the bytes unchanged (lossless). Refuses, before
// taking any pixel memory, a picture larger than kMaxJpegPixels (jpeg_decoder.h).
TurnedJpeg TurnJpeg(const uint8_t* jpeg, size_t length, PictureTurn turn);
inline TurnedJpeg TurnJpeg(const uint8_t* jpeg, size_t length, Orientation orientation) {
    return TurnJpeg(jpeg, length, TurnOf(orientation));
}

// True when libjpeg-turbo can apply turn to a picture of this size and subsampling (a
// TJSAMP value) without touching a pixel: no partial MCU on a side the turn moves.
bool IsLosslessTurn(PictureTurn turn, int32_t width, int32_t height, int subsampling);

struct TurnedPixels {
    std::vector<uint8_t> pixels;  // height rows of width * bytesPerPixel bytes, no padding
    int32_t width = 0;
    int32_t height = 0;
};

// Turns width x height pixels (rows top-down, bytesPerLine apart, bytesPerPixel 1 to 4). Empty
// (width 0) when a size is not positive or bytesPerLine is too short for a row.
TurnedPixels TurnPixels(const uint8_t* pixels, int32_t width, int32_t height, size_t bytesPerLine,
                        int bytesPerPixel, PictureTurn turn);

}  // namespace orvx
