// ToRgb24 and EncodeJpeg: pixel order, row order, short frames, quality tables, errors; the
// YUV encoder: every camera layout, padded edges, frames it must refuse.
#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "media/jpeg_encoder.h"

namespace orvx {
namespace {

// A decoded picture, read back with libjpeg for the checks.
struct Decoded {
    // Filled by the libjpeg reader below; pixels are R, G, B, three bytes each, in packed rows.
    bool ok = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Channel 0 is red, 1 green, 2 blue, because the reader asks libjpeg for RGB output.
    uint8_t At(int x, int y, int channel) const {
        return rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)];
    }
};

// The library's error manager is the first member, so the pointer libjpeg hands to error_exit can
// be cast back to the whole struct to reach the jump buffer.
struct DecodeErrors {
    jpeg_error_mgr library;
    std::jmp_buf back;
};

Decoded Decode(const JpegBuffer& jpeg) {
    Decoded out;
    jpeg_decompress_struct info;
    DecodeErrors errors;
    info.err = jpeg_std_error(&errors.library);
    // libjpeg's own error_exit ends the process; this one jumps back to the setjmp below instead,
    // and as a lambda with no captures it converts to the plain function pointer libjpeg needs.
    errors.library.error_exit = [](j_common_ptr i) {
        std::longjmp(reinterpret_cast<DecodeErrors*>(i->err)->back, 1);
    };
    // Any libjpeg error after this point lands here, and the result has ok false and no size.
    if (setjmp(errors.back) != 0) {
        jpeg_destroy_decompress(&info);
        return Decoded{};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // RGB is asked for whatever colour space the picture is stored in, so At always reads R, G, B.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = int(info.output_width);
    out.height = int(info.output_height);
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    // One scanline at a time, each read into its own packed row; output_scanline advances by the
    // rows read.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + size_t(info.output_scanline) * size_t(out.width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // ok is set only after jpeg_finish_decompress, so a picture that fails anywhere in reading
    // reports false.
    out.ok = true;
    return out;
}

// A BGRx frame whose rows are all one colour: white for the first `whiteRows`, black after.
std::vector<uint8_t> BandedFrame(int width, int rows, int whiteRows) {
    // The vector starts zeroed, so rows after whiteRows are black in all four bytes; white rows
    // get 0xFF in every byte, the fourth included.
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
        // Twelve bytes of output plus sentinels; 0xEE left at index 12 shows nothing was written
        // past width * |height| * 3.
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
            // Byte i gets i * 7 + i / 13, wrapping at 256, so neighbouring bytes differ and a
            // swapped or shifted channel would be caught.
            for (size_t i = 0; i < frame.size(); ++i)
                frame[i] = uint8_t(i * 7 + i / 13);
            // Three rows of width * 3 bytes end at width * 9, so that index is the first byte
            // after the output and must keep its 0xEE.
            std::vector<uint8_t> rgb(frame.size() + 1, 0xEE);
            ASSERT_TRUE(ToRgb24(rgb.data(), frame.data(), frame.size(), width, height));
            for (size_t row = 0; row < 3; ++row) {
                // With a negative height output row r comes from source row 2 - r; with a positive
                // height rows keep their order.
                const size_t source = height > 0 ? row : 2 - row;
                for (size_t j = 0; j < size_t(width); ++j) {
                    const uint8_t* in = frame.data() + (source * size_t(width) + j) * 4;
                    const uint8_t* out = rgb.data() + (row * size_t(width) + j) * 3;
                    // Output R, G, B come from source bytes 2, 1, 0.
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
    // 640 * 480 * 3 = 921600 bytes, while four bytes a pixel would need 1228800.
    const std::vector<uint8_t> frame(640 * 480 * 3);  // a 24-bit frame
    // Prefilled with 0xEE and checked after every case, so a refusal must leave the whole buffer
    // untouched.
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
    // EncodeJpeg reads packed R, G, B at three bytes a pixel.
    const JpegBuffer jpeg = EncodeJpeg(rgb.data(), width, height);
    ASSERT_FALSE(jpeg.empty());
    const std::vector<uint8_t> bytes(jpeg.data(), jpeg.data() + jpeg.size());
    ASSERT_GE(bytes.size(), 4u);
    // A JPEG stream starts with the marker FF D8 and ends with FF D9.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);

    // Walk the marker segments up to the scan: baseline frame, every quantisation entry 1.
    bool baselineFrame = false;
    int tables = 0;
    size_t at = 2;
    // Each segment is FF, a marker code, then a big-endian length that counts its own two bytes
    // but not the marker; the walk stops at the scan marker DA, where coded data begins.
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] != 0xDA) {
        const uint8_t marker = bytes[at + 1];
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // C0 is the baseline DCT frame marker.
        if (marker == 0xC0)
            baselineFrame = true;
        // One DB segment may hold several tables, each 65 bytes: a byte whose upper four bits give
        // the precision (0 for 8-bit) and lower four the table number, then 64 entries.
        if (marker == 0xDB) {
            for (size_t t = at + 4; t + 65 <= at + 2 + length; t += 65) {
                EXPECT_EQ(bytes[t] >> 4, 0) << "8-bit table";
                for (size_t k = 1; k <= 64; ++k)
                    EXPECT_EQ(bytes[t + k], 1);
                ++tables;
            }
        }
        // Skips the two marker bytes plus the counted length to reach the next segment.
        at += 2 + length;
    }
    EXPECT_TRUE(baselineFrame);
    EXPECT_EQ(tables, 2);

    const Decoded decoded = Decode(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    // A flat grey of 128 must come back within 2 in the red channel.
    EXPECT_NEAR(decoded.At(10, 10, 0), 128, 2);
}

// White first rows in memory: a top-down frame (negative height) shows them at the top, a
// bottom-up frame (positive height) at the bottom, as it would on screen.
TEST(EncodeJpeg, PicturesComeOutUprightForBothRowOrders) {
    const int width = 32, rows = 32;
    // Rows 0 to 7 of 32 are white in memory, the remaining 24 black.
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
        // Green at column 16, on rows 2 and 29, clear of the band edge at rows 7 and 8 where
        // compression blurs.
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
            // The value depends on both x and y, so every row differs; bottomUp stores picture row
            // y at memory row rows - 1 - y, so both buffers describe one picture.
            const auto value = uint8_t(x * 3 + y * 11);
            topDown[size_t(y) * width * 4 + size_t(x)] = value;
            bottomUp[size_t(rows - 1 - y) * width * 4 + size_t(x)] = value;
        }
    }
    std::vector<uint8_t> a(topDown.size()), b(topDown.size());
    ASSERT_TRUE(ToRgb24(a.data(), topDown.data(), topDown.size(), width, -rows));
    ASSERT_TRUE(ToRgb24(b.data(), bottomUp.data(), bottomUp.size(), width, rows));
    // Both conversions give the same RGB, so equal bytes here show the encoding depends only on
    // its input.
    const JpegBuffer ja = EncodeJpeg(a.data(), width, rows), jb = EncodeJpeg(b.data(), width, rows);
    ASSERT_FALSE(ja.empty());
    EXPECT_EQ(std::vector<uint8_t>(ja.data(), ja.data() + ja.size()),
              std::vector<uint8_t>(jb.data(), jb.data() + jb.size()));
}

TEST(EncodeJpeg, ErrorsReportAnEmptyBufferInsteadOfEndingTheProcess) {
    // Wider than JPEG allows (65500): libjpeg reports an error from jpeg_start_compress.
    const std::vector<uint8_t> wide(70000 * 3, 0);
    // 70000 exceeds the 65500 limit; zero width, negative height and null pixels must each be
    // refused with an empty buffer as well.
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
    // A linear congruential generator with a fixed seed gives the same noise on every run; the top
    // byte is kept because its low bits repeat quickly.
    uint32_t state = 12345;
    for (auto& v : rgb) {
        state = state * 1664525u + 1013904223u;
        v = uint8_t(state >> 24);
    }
    const JpegBuffer jpeg = EncodeJpeg(rgb.data(), width, height);
    // More than 65536 bytes for a 256 x 256 picture.
    ASSERT_GT(jpeg.size(), size_t(width) * height);
    const Decoded decoded = Decode(jpeg);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, width);
}

}  // namespace
}  // namespace orvx

namespace orvx {
namespace {

// One test picture in every YUV layout: luma a gradient, chroma grey on the left and red on
// the right, constant over 2 x 2 blocks so that 4:2:2 and 4:2:0 describe the same picture.
// The size is not a multiple of the 16-pixel block, so the edges are padded.
struct YuvPicture {
    static constexpr int kWidth = 38;
    static constexpr int kHeight = 23;
    // The largest luma value, at (37, 22), is 30 + 148 + 66 = 244, so it fits a byte without
    // wrapping.
    static int Y(int x, int y) { return 30 + 4 * x + 3 * y; }
    // Chroma sample i covers x = 2i and 2i + 1, so the change at x = 20 falls between pairs:
    // sample 10 is the first red one.
    static int U(int x) { return x < 20 ? 128 : 90; }
    static int V(int x) { return x < 20 ? 128 : 200; }

    // frame points into these vectors, so it is usable only while this object lives.
    std::vector<uint8_t> planes[3];
    YuvFrame frame;

    explicit YuvPicture(YuvLayout layout) {
        frame.layout = layout;
        frame.width = kWidth;
        frame.height = kHeight;
        // 38 wide by 23 high gives 19 chroma columns and 12 chroma rows; the last chroma row
        // covers only luma row 22.
        const int cw = (kWidth + 1) / 2;
        const int ch = (kHeight + 1) / 2;
        if (layout == YuvLayout::Yuy2 || layout == YuvLayout::Yvyu || layout == YuvLayout::Uyvy) {
            // Each four-byte group holds two pixels: 19 groups fill 76 bytes, and the 84-byte
            // stride leaves 8 bytes the encoder must skip on every row.
            const size_t stride = size_t(cw) * 4 + 8;  // rows with padding
            planes[0].resize(stride * kHeight);
            for (int y = 0; y < kHeight; ++y) {
                for (int i = 0; i < cw; ++i) {
                    uint8_t* p = planes[0].data() + size_t(y) * stride + size_t(i) * 4;
                    // The width is even, so the last pair, x = 36 and 37, is fully inside the
                    // picture.
                    const uint8_t y0 = uint8_t(Y(2 * i, y)), y1 = uint8_t(Y(2 * i + 1, y));
                    const uint8_t u = uint8_t(U(2 * i)), v = uint8_t(V(2 * i));
                    if (layout == YuvLayout::Yuy2) {
                        p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
                    } else if (layout == YuvLayout::Yvyu) {
                        p[0] = y0, p[1] = v, p[2] = y1, p[3] = u;
                    } else {
                        p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
                    }
                }
            }
            frame.planes[0] = planes[0].data();
            frame.strides[0] = stride;
            return;
        }
        // Planar luma is tightly packed, its stride equal to the width.
        planes[0].resize(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                planes[0][size_t(y) * kWidth + size_t(x)] = uint8_t(Y(x, y));
        }
        frame.planes[0] = planes[0].data();
        frame.strides[0] = kWidth;
        if (layout == YuvLayout::Nv12 || layout == YuvLayout::Nv21) {
            // NV12 and NV21 share one interleaved chroma plane of 19 pairs a row; NV12 puts U
            // first, NV21 V first.
            planes[1].resize(size_t(cw) * 2 * ch);
            for (int y = 0; y < ch; ++y) {
                for (int i = 0; i < cw; ++i) {
                    uint8_t* p = planes[1].data() + size_t(y) * cw * 2 + size_t(i) * 2;
                    p[layout == YuvLayout::Nv12 ? 0 : 1] = uint8_t(U(2 * i));
                    p[layout == YuvLayout::Nv12 ? 1 : 0] = uint8_t(V(2 * i));
                }
            }
            frame.planes[1] = planes[1].data();
            frame.strides[1] = size_t(cw) * 2;
            return;
        }
        // I420 keeps U in plane 1 and V in plane 2; YV12 swaps them.
        const int uPlane = layout == YuvLayout::Yv12 ? 2 : 1;
        const int vPlane = layout == YuvLayout::Yv12 ? 1 : 2;
        planes[uPlane].resize(size_t(cw) * ch);
        planes[vPlane].resize(size_t(cw) * ch);
        for (int y = 0; y < ch; ++y) {
            for (int i = 0; i < cw; ++i) {
                planes[uPlane][size_t(y) * cw + size_t(i)] = uint8_t(U(2 * i));
                planes[vPlane][size_t(y) * cw + size_t(i)] = uint8_t(V(2 * i));
            }
        }
        for (int p = 1; p < 3; ++p) {
            frame.planes[p] = planes[p].data();
            frame.strides[p] = size_t(cw);
        }
    }
};

TEST(YuvJpegEncoder, EncodesEveryLayoutToTheSamePicture) {
    const struct {
        const char* name;
        YuvLayout layout;
    } rows[] = {{"YUY2", YuvLayout::Yuy2}, {"YVYU", YuvLayout::Yvyu}, {"UYVY", YuvLayout::Uyvy},
                {"I420", YuvLayout::I420}, {"YV12", YuvLayout::Yv12}, {"NV12", YuvLayout::Nv12},
                {"NV21", YuvLayout::Nv21}};
    YuvJpegEncoder encoder;  // one encoder for all: its scratch rows are reused
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const YuvPicture picture(row.layout);
        const JpegBuffer jpeg = encoder.Encode(picture.frame);
        const Decoded decoded = Decode(jpeg);
        ASSERT_TRUE(decoded.ok);
        ASSERT_EQ(decoded.width, YuvPicture::kWidth);
        ASSERT_EQ(decoded.height, YuvPicture::kHeight);
        // Away from the chroma edge (decoders smooth chroma across it), JFIF's YCbCr to RGB.
        for (int y = 0; y < YuvPicture::kHeight; ++y) {
            // Columns 0, 7 and 15 lie in the grey part and 24, 31 and 37 in the red, all at least
            // four pixels from the change at 20.
            for (int x : {0, 7, 15, 24, 31, 37}) {
                const double Y = YuvPicture::Y(x, y), Cb = YuvPicture::U(x) - 128.0,
                             Cr = YuvPicture::V(x) - 128.0;
                // For x = 31, y = 0: Y = 154, Cb = -38, Cr = 72, giving R ≈ 254.9, G ≈ 115.7 and B
                // ≈ 86.7.
                const double expected[3] = {Y + 1.402 * Cr, Y - 0.344136 * Cb - 0.714136 * Cr,
                                            Y + 1.772 * Cb};
                for (int c = 0; c < 3; ++c) {
                    // Clamping is needed where the formula runs past the byte range: at (37, 22) R
                    // is 244 + 100.9 ≈ 345, which decodes as 255.
                    const double want = std::clamp(expected[c], 0.0, 255.0);
                    EXPECT_NEAR(decoded.At(x, y, c), want, 4.0)
                        << "pixel " << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

TEST(YuvJpegEncoder, RefusesFramesItCannotReadInsteadOfReadingPastThem) {
    YuvJpegEncoder encoder;
    YuvPicture picture(YuvLayout::I420);
    YuvFrame missingPlane = picture.frame;
    missingPlane.planes[2] = nullptr;
    YuvFrame shortRows = picture.frame;
    // A stride of 37 is one byte less than the 38-pixel luma row.
    shortRows.strides[0] = YuvPicture::kWidth - 1;
    YuvFrame noHeight = picture.frame;
    noHeight.height = 0;
    YuvFrame tooWide = picture.frame;
    // 70000 exceeds the 65500 pixels a JPEG dimension allows.
    tooWide.width = 70000;
    for (const YuvFrame& bad : {missingPlane, shortRows, noHeight, tooWide})
        EXPECT_TRUE(encoder.Encode(bad).empty());
    EXPECT_FALSE(encoder.Encode(picture.frame).empty()) << "a refusal leaves the encoder usable";
}

}  // namespace
}  // namespace orvx
