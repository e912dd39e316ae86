// PictureMaker: the simulated camera's live pictures, JPEG-encoded with libjpeg-turbo.
//
// Each picture shows a scrolling checkerboard with a colour gradient, a bouncing square and the
// frame number in large seven-segment digits, so a person watching sees motion. The pattern
// rows and the encode buffer are made once per size and reused, which keeps the simulator cheap.
// One owner thread per maker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvx::camsim {

class PictureMaker {
public:
    explicit PictureMaker(int quality = 80);
    ~PictureMaker();
    PictureMaker(const PictureMaker&) = delete;
    PictureMaker& operator=(const PictureMaker&) = delete;

    // Encodes picture number frameNumber at width x height. Returns false when encoding fails.
    // The result is valid until the next call.
    bool Make(uint64_t frameNumber, int width, int height);
    const uint8_t* data() const { return jpeg_; }
    size_t size() const { return jpegSize_; }

private:
    void PrepareSize(int width, int height);
    void DrawDigits(uint64_t number);
    void FillRect(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);

    void* encoder_ = nullptr;  // tjhandle
    int quality_;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> patternRows_;  // height_ rows of (width_ + kPatternPeriod) RGB pixels
    std::vector<uint8_t> rgb_;          // the picture being drawn
    uint8_t* jpeg_ = nullptr;           // tjAlloc'ed, tjBufSize large
    unsigned long jpegCapacity_ = 0;
    unsigned long jpegSize_ = 0;
};

}  // namespace orvx::camsim
