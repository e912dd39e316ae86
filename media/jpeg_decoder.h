// Decoding a JPEG picture with libjpeg-turbo within a memory bound: the one decoder behind the
// live view, the thumbnails, the annotator and the report.
//
//   JpegDecoder decoder(bytes, length);
//   int width = 0, height = 0;
//   if (decoder.ReadHeader() && decoder.Prepare(JpegScale{1, 2}, JpegDct::Fast, &width, &height))
//       decoder.Decode(pixels, bytesPerLine);   // pixels: height rows of width * 4 bytes
//   else
//       why = decoder.Error();
//
// The bound is checked on the header, before any pixel memory is taken: the picture's pixel
// count, and the memory the decode needs at the chosen scale (the output, and for a progressive
// or multi-scan picture the whole picture's DCT coefficients, 128 bytes per 8x8 block of every
// component, whatever the output scale). libjpeg's own allocator is held to the same bound. A
// small file can claim a huge picture, so the file's size says nothing about either.
//
// A damaged picture is refused rather than drawn half grey: a fatal error, or a warning that
// says picture data is missing or broken (a premature end of the file or of a data segment, a
// bad Huffman or arithmetic code, a lost restart marker). Extraneous bytes before a marker,
// common with cheap cameras, leave a whole picture and are accepted. CMYK and YCCK pictures
// (Adobe's, stored inverted) are converted; greyscale ones come out grey.
//
// Output: 4 bytes a pixel, B G R 0xFF in memory (Qt's QImage::Format_RGB32 on a little-endian
// machine). Nothing is printed; the process never ends on bad input. One object, one thread;
// no shared state. The bytes must outlive the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvx {

// The largest picture decoded from a file: 16384 x 16384 pixels, and 512 MiB of memory for the
// output and the decoder's own buffers together. Four thumbnail workers decoding at once stay
// within 2 GiB; a 60 MP camera picture at full size (240 MiB) still opens in the annotator.
inline constexpr int64_t kMaxJpegPixels = 16384LL * 16384LL;
inline constexpr uint64_t kMaxJpegDecodeBytes = 512ULL << 20;

struct JpegDecodeLimits {
    int64_t maxPixels = kMaxJpegPixels;       // width x height of the whole picture
    uint64_t maxBytes = kMaxJpegDecodeBytes;  // output plus the decoder's working memory
};

// The output size as a fraction of the picture's: eighths/8, 1 to 8 (libjpeg-turbo scales in
// the DCT, so a smaller output is also a faster decode).
struct JpegScale {
    int eighths = 8;
};

enum class JpegDct { Accurate, Fast };

// How the colour (chroma) planes of a subsampled picture are brought up to the output size:
// Smooth interpolates between neighbouring chroma samples; Fast repeats each sample and
// converts in the same pass, which saves a third of a full-size decode and differs only at
// sharp colour edges, by a pixel. Pictures decoded below full size (eighths < 8) and
// greyscale ones are the same either way.
enum class JpegUpsampling { Smooth, Fast };

// Takes a picture's rows one at a time, top to bottom, as JpegDecoder::DecodeRows makes them.
class JpegRowSink {
public:
    virtual ~JpegRowSink() = default;
    // row: 0 to outputHeight - 1, each once, in order. pixels: outputWidth * 4 bytes in the
    // decoder's output layout, valid only during the call. Must not throw.
    virtual void TakeRow(int row, const uint8_t* pixels) = 0;
};

class JpegDecoder {
public:
    JpegDecoder(const uint8_t* jpeg, size_t length, JpegDecodeLimits limits = {});
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header up to the first scan. false with Error() "not a JPEG picture" or
    // "picture too large: WxH, more than N megapixels".
    bool ReadHeader();
    // The whole picture's size; valid after ReadHeader read a header, even a refused one.
    int Width() const;
    int Height() const;
    bool Progressive() const;

    // Chooses the output scale and checks the memory the decode needs at it. true with the
    // output size; false with Error() "picture too large: WxH (progressive) needs N MiB to
    // decode, more than the M MiB allowed". After a successful ReadHeader only.
    bool Prepare(JpegScale scale, JpegDct dct, int* outputWidth, int* outputHeight,
                 JpegUpsampling upsampling = JpegUpsampling::Smooth);

    // Decodes every row into pixels (outputHeight rows, bytesPerLine apart, each at least
    // outputWidth * 4 bytes). false with Error() "damaged JPEG picture (<libjpeg's words>)";
    // the rows may then hold part of the picture. After a successful Prepare, once.
    bool Decode(uint8_t* pixels, size_t bytesPerLine);
    // As Decode, but hands each row to sink as soon as it is made and never holds the whole
    // output: for a caller that keeps only part of it or resamples it on the way, while the
    // rows are still in the processor's cache. On failure the sink has had only some rows.
    bool DecodeRows(JpegRowSink& sink);

    const std::string& Error() const;

private:
    bool DecodeInto(uint8_t* pixels, size_t bytesPerLine, JpegRowSink* sink);

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace orvx
