/*
 * Draws numbered test pictures and encodes them as JPEG with libjpeg-turbo, reusing buffers
 * between calls. PrepareSize rebuilds a pattern table, the RGB frame and the JPEG output buffer
 * only when the size changes. Make then copies shifted pattern rows into the frame, draws a
 * bouncing square and the frame number with FillRect, and compresses into the fixed buffer, where
 * the result stays until the next Make.
 */
#include "tools/camsim/picture_maker.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace orvx::camsim {

namespace {

constexpr int kPatternPeriod = 64;  // the checkerboard repeats every 64 pixels
constexpr int kScrollPixelsPerFrame = 4;

// Segments a..g of a seven-segment digit: a top, b upper right, c lower right, d bottom,
// e lower left, f upper left, g middle.
constexpr uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

}  // namespace

// If tjInitCompress fails, encoder_ stays null and every Make returns false.
PictureMaker::PictureMaker(int quality) : encoder_(tjInitCompress()), quality_(quality) {}

PictureMaker::~PictureMaker() {
    if (jpeg_ != nullptr)
        tjFree(jpeg_);
    if (encoder_ != nullptr)
        tjDestroy(static_cast<tjhandle>(encoder_));
}

void PictureMaker::PrepareSize(int width, int height) {
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    // Each pattern row is one period wider than the picture, so any shift from 0 to 63 can be
    // copied as one contiguous slice of picture width.
    const int rowPixels = width + kPatternPeriod;
    patternRows_.assign(static_cast<size_t>(rowPixels) * height * 3, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &patternRows_[static_cast<size_t>(y) * rowPixels * 3];
        // The dark shade runs from 40 at the top toward 199 at the bottom; light squares are where
        // x/32 + y/32 is odd.
        const auto shade = static_cast<uint8_t>(40 + 160 * y / std::max(1, height));
        for (int x = 0; x < rowPixels; ++x) {
            const bool light = (((x / (kPatternPeriod / 2)) + (y / (kPatternPeriod / 2))) & 1) != 0;
            row[x * 3 + 0] = light ? 220 : shade;
            row[x * 3 + 1] = light ? static_cast<uint8_t>(255 - shade) : 60;
            row[x * 3 + 2] = light ? 120 : static_cast<uint8_t>(200 - shade / 2);
        }
    }
    rgb_.assign(static_cast<size_t>(width) * height * 3, 0);
    if (jpeg_ != nullptr)
        tjFree(jpeg_);
    // tjBufSize gives the largest possible 4:2:0 JPEG for this size, which TJFLAG_NOREALLOC in
    // Make relies on.
    jpegCapacity_ = tjBufSize(width, height, TJSAMP_420);
    jpeg_ = tjAlloc(static_cast<int>(jpegCapacity_));
}

// Clamps the rectangle to the picture, so parts off any edge are dropped and a negative width or
// height draws nothing.
void PictureMaker::FillRect(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const int x0 = std::clamp(x, 0, width_);
    const int x1 = std::clamp(x + w, 0, width_);
    const int y0 = std::clamp(y, 0, height_);
    const int y1 = std::clamp(y + h, 0, height_);
    for (int row = y0; row < y1; ++row) {
        uint8_t* pixel = &rgb_[(static_cast<size_t>(row) * width_ + x0) * 3];
        for (int col = x0; col < x1; ++col, pixel += 3) {
            pixel[0] = r;
            pixel[1] = g;
            pixel[2] = b;
        }
    }
}

void PictureMaker::DrawDigits(uint64_t number) {
    const std::string text = std::to_string(number);
    // At 480 rows the digits are 80 high and 40 wide, with strokes 8 thick, 13 pixels apart and a
    // 16-pixel margin; the black box behind them keeps the number readable over the pattern.
    const int digitHeight = std::max(10, height_ / 6);
    const int digitWidth = digitHeight / 2;
    const int thickness = std::max(2, digitHeight / 10);
    const int gap = digitWidth / 3;
    const int margin = thickness * 2;
    FillRect(0, 0, margin * 2 + static_cast<int>(text.size()) * (digitWidth + gap),
             digitHeight + margin * 2, 0, 0, 0);
    int left = margin;
    for (const char c : text) {
        const uint8_t on = kSegments[c - '0'];
        const int top = margin;
        const int middle = top + digitHeight / 2 - thickness / 2;
        const int bottom = top + digitHeight - thickness;
        const int half = digitHeight / 2;
        auto lit = [&](int bit) { return (on >> bit) & 1; };
        if (lit(0))
            FillRect(left, top, digitWidth, thickness, 255, 255, 255);
        if (lit(1))
            FillRect(left + digitWidth - thickness, top, thickness, half, 255, 255, 255);
        if (lit(2))
            FillRect(left + digitWidth - thickness, top + half, thickness, half, 255, 255, 255);
        if (lit(3))
            FillRect(left, bottom, digitWidth, thickness, 255, 255, 255);
        if (lit(4))
            FillRect(left, top + half, thickness, half, 255, 255, 255);
        if (lit(5))
            FillRect(left, top, thickness, half, 255, 255, 255);
        if (lit(6))
            FillRect(left, middle, digitWidth, thickness, 255, 255, 255);
        left += digitWidth + gap;
    }
}

bool PictureMaker::Make(uint64_t frameNumber, int width, int height) {
    if (encoder_ == nullptr || width <= 0 || height <= 0)
        return false;
    PrepareSize(width, height);
    const int rowPixels = width + kPatternPeriod;
    // Frame 17 shifts by 68 % 64 = 4 pixels, so the pattern repeats every 16 frames.
    const int shift = static_cast<int>((frameNumber * kScrollPixelsPerFrame) % kPatternPeriod);
    for (int y = 0; y < height; ++y) {
        std::memcpy(&rgb_[static_cast<size_t>(y) * width * 3],
                    &patternRows_[(static_cast<size_t>(y) * rowPixels + shift) * 3],
                    static_cast<size_t>(width) * 3);
    }
    // A square bouncing from side to side and up and down.
    const int side = std::max(8, height / 5);
    const int spanX = std::max(1, width - side);
    const int spanY = std::max(1, height - side);
    // The step runs over twice the span and is folded back: at 640x480 the side is 96 and spanX is
    // 544, so frame 100 gives stepX 700 and x = 1088 - 700 = 388.
    const auto stepX = static_cast<int>((frameNumber * 7) % (2 * spanX));
    const auto stepY = static_cast<int>((frameNumber * 5) % (2 * spanY));
    FillRect(stepX < spanX ? stepX : 2 * spanX - stepX, stepY < spanY ? stepY : 2 * spanY - stepY,
             side, side, 250, 200, 30);
    DrawDigits(frameNumber);

    unsigned char* out = jpeg_;
    // jpegSize_ goes in as the buffer's capacity and comes back as the encoded size.
    jpegSize_ = jpegCapacity_;
    const int failed =
        tjCompress2(static_cast<tjhandle>(encoder_), rgb_.data(), width, 0, height, TJPF_RGB, &out,
                    &jpegSize_, TJSAMP_420, quality_, TJFLAG_NOREALLOC | TJFLAG_FASTDCT);
    return failed == 0;
}

}  // namespace orvx::camsim
