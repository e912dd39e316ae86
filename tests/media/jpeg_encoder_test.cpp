// ToRgb24 and EncodeJpeg: pixel order, row order, short frames, quality tables, errors.
#include <csetjmp>
#include <cstdio>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "capture/media/jpeg_encoder.h"

namespace orvx {
namespace {

// A decoded picture, read back with libjpeg for the checks.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint8_t At(int x, int y, int channel) const {
        return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)];
    }
};

struct DecodeErrors {
    jpeg_error_mgr library;
    std::jmp_buf back;
};

Decoded Decode(const JpegBuffer& jpeg) {
    Decoded out;
    jpeg_decompress_struct info;
    DecodeErrors errors;
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<DecodeErrors*>(i->err)->back, 1);
    };
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return Decoded{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + size_t(info.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.ok = true;
    return out;
}

// A BGRx frame whose rows are all one colour: white for the first `whiteRows`, black after.
std::vector<uint8_t> BandedFrame(int width, int rows, int whiteRows) {
    std::vector<uint8_t> frame(size_t(width) * size_t(rows) * 4);
    for (int y = 0; y < whiteRows; ++y) {
        std::fill_n(frame.begin() + ptrdiff_t(y) * width * 4, width * 4, 0xFF);
    }
    return frame;
}

TEST(ToRgb24, SwapsBlueAndRedAndDropsTheFourthByte) {
    // Two rows of two pixels, stored B, G, R, x.
    const std::vector<uint8_t> frame = {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99};
    struct Row {
        int32_t height;
        std::vector<uint8_t> expected;
    };
    const Row rows[] = {
        {2, {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},   // bottom-up: row order kept
        {-2, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},  // top-down: rows reversed
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("height " + std::to_string(row.height));
        std::vector<uint8_t> rgb(16, 0xEE);
        ASSERT_TRUE(ToRgb24(rgb.data(), frame.data(), frame.size(), 2, row.height));
        EXPECT_EQ(std::vector<uint8_t>(rgb.begin(), rgb.begin() + 12), row.expected);
        EXPECT_EQ(rgb[12], 0xEE) << "nothing beyond width * |height| * 3";
    }
}

// Rows long enough for the vectorised path, with widths that leave every possible remainder.
TEST(ToRgb24, WideRowsFollowTheSamePixelRule) {
    for (int32_t width : {1, 6, 7, 15, 16, 17, 33, 48, 641}) {
        for (int32_t height : {3, -3}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            std::vector<uint8_t> frame(size_t(width) * 3 * 4);
            for (size_t i = 0; i < frame.size(); ++i)
                frame[i] = uint8_t(i * 7 + i / 13);
            std::vector<uint8_t> rgb(frame.size() + 1, 0xEE);
            ASSERT_TRUE(ToRgb24(rgb.data(), frame.data(), frame.size(), width, height));
            for (size_t row = 0; row < 3; ++row) {
                const size_t source = height > 0 ? row : 2 - row;
                for (size_t j = 0; j < size_t(width); ++j) {
                    const uint8_t* in = frame.data() + (source * size_t(width) + j) * 4;
                    const uint8_t* out = rgb.data() + (row * size_t(width) + j) * 3;
                    ASSERT_EQ(out[0], in[2]) << row << "," << j;
                    ASSERT_EQ(out[1], in[1]) << row << "," << j;
                    ASSERT_EQ(out[2], in[0]) << row << "," << j;
                }
            }
            EXPECT_EQ(rgb[size_t(width) * 9], 0xEE) << "nothing past the output";
        }
    }
}

TEST(ToRgb24, RefusesFramesShorterThanFourBytesPerPixelAndWritesNothing) {
    const std::vector<uint8_t> frame(640 * 480 * 3);  // a 24-bit frame
    std::vector<uint8_t> rgb(640 * 480 * 4, 0xEE);
    struct Row {
        const char* what;
        size_t bytes;
        int32_t width, height;
    };
    const Row rows[] = {
        {"24-bit frame", frame.size(), 640, 480},
        {"one byte short", 8 * 4 - 1, 4, 2},
        {"zero width", frame.size(), 0, 480},
        {"negative width", frame.size(), -640, 480},
        {"smallest height", frame.size(), 640, INT32_MIN},
        {"size overflowing", frame.size(), INT32_MAX, INT32_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(ToRgb24(rgb.data(), frame.data(), row.bytes, row.width, row.height));
        EXPECT_TRUE(std::all_of(rgb.begin(), rgb.end(), [](uint8_t v) { return v == 0xEE; }));
    }
}

TEST(EncodeJpeg, ProducesABaselinePictureAtQuality100) {
    const int width = 64, height = 48;
    std::vector<uint8_t> rgb(size_t(width) * height * 3, 128);
    const JpegBuffer jpeg = EncodeJpeg(rgb.data(), width, height);
    ASSERT_FALSE(jpeg.empty());
    const std::vector<uint8_t> bytes(jpeg.data(), jpeg.data() + jpeg.size());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);

    // Walk the marker segments up to the scan: baseline frame, every quantisation entry 1.
    bool baselineFrame = false;
    int tables = 0;
    size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
        const uint8_t marker = bytes[at + 1];
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker == 0xC0)
            baselineFrame = true;
        if (marker == 0xDB) {
            for (size_t t = at + 4; t + 65 <= at + 2 + length; t += 65) {
                EXPECT_EQ(bytes[t] >> 4, 0) << "8-bit table";
                for (size_t k = 1; k <= 64; ++k)
                    EXPECT_EQ(bytes[t + k], 1);
                ++tables;
            }
        }
        at += 2 + length;
    }
    EXPECT_TRUE(baselineFrame);
    EXPECT_EQ(tables, 2);

    const Decoded decoded = Decode(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_NEAR(decoded.At(10, 10, 0), 128, 2);
}

// White first rows in memory: a top-down frame (negative height) shows them at the top, a
// bottom-up frame (positive height) at the bottom, as it would on screen.
TEST(EncodeJpeg, PicturesComeOutUprightForBothRowOrders) {
    const int width = 32, rows = 32;
    const auto frame = BandedFrame(width, rows, 8);
    struct Row {
        int32_t height;
        bool whiteAtTop;
    };
    for (const Row row : {Row{-rows, true}, Row{rows, false}}) {
        SCOPED_TRACE("height " + std::to_string(row.height));
        std::vector<uint8_t> rgb(size_t(width) * rows * 4);
        ASSERT_TRUE(ToRgb24(rgb.data(), frame.data(), frame.size(), width, row.height));
        const Decoded decoded = Decode(EncodeJpeg(rgb.data(), width, rows));
        ASSERT_TRUE(decoded.ok);
        const uint8_t top = decoded.At(16, 2, 1), bottom = decoded.At(16, rows - 3, 1);
        EXPECT_EQ(top > 200, row.whiteAtTop) << int(top);
        EXPECT_EQ(bottom > 200, !row.whiteAtTop) << int(bottom);
    }
}

TEST(EncodeJpeg, SamePictureInEitherRowOrderGivesTheSameBytes) {
    const int width = 16, rows = 16;
    std::vector<uint8_t> topDown(size_t(width) * rows * 4), bottomUp(topDown.size());
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width * 4; ++x) {
            const auto value = uint8_t(x * 3 + y * 11);
            topDown[size_t(y) * width * 4 + size_t(x)] = value;
            bottomUp[size_t(rows - 1 - y) * width * 4 + size_t(x)] = value;
        }
    }
    std::vector<uint8_t> a(topDown.size()), b(topDown.size());
    ASSERT_TRUE(ToRgb24(a.data(), topDown.data(), topDown.size(), width, -rows));
    ASSERT_TRUE(ToRgb24(b.data(), bottomUp.data(), bottomUp.size(), width, rows));
    const JpegBuffer ja = EncodeJpeg(a.data(), width, rows), jb = EncodeJpeg(b.data(), width, rows);
    ASSERT_FALSE(ja.empty());
    EXPECT_EQ(std::vector<uint8_t>(ja.data(), ja.data() + ja.size()),
              std::vector<uint8_t>(jb.data(), jb.data() + jb.size()));
}

TEST(EncodeJpeg, ErrorsReportAnEmptyBufferInsteadOfEndingTheProcess) {
    // Wider than JPEG allows (65500): libjpeg reports an error from jpeg_start_compress.
    const std::vector<uint8_t> wide(70000 * 3, 0);
    EXPECT_TRUE(EncodeJpeg(wide.data(), 70000, 1).empty());
    EXPECT_TRUE(EncodeJpeg(wide.data(), 0, 1).empty());
    EXPECT_TRUE(EncodeJpeg(wide.data(), 10, -1).empty());
    EXPECT_TRUE(EncodeJpeg(nullptr, 10, 10).empty());
    // The encoder still works after an error.
    EXPECT_FALSE(EncodeJpeg(wide.data(), 100, 2).empty());
}

TEST(EncodeJpeg, LargePictureGrowsTheOutputPastItsFirstEstimate) {
    // Noise compresses badly at quality 100: the output outgrows one byte per pixel.
    const int width = 256, height = 256;
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t state = 12345;
    for (auto& v : rgb) {
        state = state * 1664525u + 1013904223u;
        v = uint8_t(state >> 24);
    }
    const JpegBuffer jpeg = EncodeJpeg(rgb.data(), width, height);
    ASSERT_GT(jpeg.size(), size_t(width) * height);
    const Decoded decoded = Decode(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
}

}  // namespace
}  // namespace orvx
