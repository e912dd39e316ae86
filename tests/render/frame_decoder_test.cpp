/*
 * Tests that DecodeJpegFrame decodes a JPEG into an upright RGB32 picture in its colours, scales
 * down by whole decoder steps only when the picture is at least twice the target, refuses damaged
 * or empty input without touching the output image, tolerates a stray byte and survives thousands
 * of decodes in a row. The frames come from QuadrantJpeg, and each check compares pixels far from
 * a quadrant border with red, blue, green or white.
 */
#include "capture/render/frame_decoder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <random>

#include "test_jpeg.h"

namespace orvx {
namespace {

using test::QuadrantJpeg;

// Each channel may differ by up to 23 to absorb JPEG loss, and the pixel must be fully opaque.
bool Near(QRgb pixel, QColor expected) {
    return std::abs(qRed(pixel) - expected.red()) < 24 &&
           std::abs(qGreen(pixel) - expected.green()) < 24 &&
           std::abs(qBlue(pixel) - expected.blue()) < 24 && qAlpha(pixel) == 255;
}

TEST(FrameDecoder, DecodesAGoodPictureUprightInItsColours) {
    const std::vector<uint8_t> jpeg = QuadrantJpeg(1280, 720);
    QImage picture;
    ASSERT_TRUE(DecodeJpegFrame(jpeg.data(), jpeg.size(), QSize(), &picture));
    EXPECT_EQ(picture.size(), QSize(1280, 720));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    // Top-left red, top-right blue, bottom-left green and bottom-right white; each pixel lies well
    // inside its quadrant.
    EXPECT_TRUE(Near(picture.pixel(100, 100), Qt::red));
    EXPECT_TRUE(Near(picture.pixel(1200, 100), Qt::blue));
    EXPECT_TRUE(Near(picture.pixel(100, 700), Qt::green));
    EXPECT_TRUE(Near(picture.pixel(1200, 700), Qt::white));
}

TEST(FrameDecoder, ScalesDownOnlyWhenThePictureIsAtLeastTwiceTheTarget) {
    const struct {
        // Traced cases: 1280x720 into 640x360 decodes at 1/2; into 600x400 half is 640x360, whose
        // 360 rows fall short of 400, so it stays full size; into 100x50 the 1/8 step gives
        // 160x90.
        QSize picture, target, decoded;
    } cases[] = {
        {{1280, 720}, {935, 620}, {1280, 720}},  // the usual window: full size
        {{1280, 720}, {640, 360}, {640, 360}},
        {{1280, 720}, {600, 400}, {1280, 720}},  // half the height would be too short
        {{1280, 720}, {320, 180}, {320, 180}},
        {{1280, 720}, {100, 50}, {160, 90}},  // 1/8 is the smallest step
        {{1280, 720}, {0, 0}, {1280, 720}},
        {{641, 361}, {320, 180}, {321, 181}},    // odd sizes round up
        {{640, 480}, {1920, 1080}, {640, 480}},  // never enlarged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.picture.width() << "x" << c.picture.height() << " into "
                     << c.target.width() << "x" << c.target.height());
        const std::vector<uint8_t> jpeg = QuadrantJpeg(c.picture.width(), c.picture.height());
        QImage picture;
        ASSERT_TRUE(DecodeJpegFrame(jpeg.data(), jpeg.size(), c.target, &picture));
        EXPECT_EQ(picture.size(), c.decoded);
        // A pixel near the top-right corner must stay blue at every decoded size, so scaling keeps
        // the layout.
        EXPECT_TRUE(Near(picture.pixel(picture.width() - 2, 1), Qt::blue));
    }
}

TEST(FrameDecoder, RefusesBrokenPicturesAndKeepsThePreviousOne) {
    const std::vector<uint8_t> good = QuadrantJpeg(320, 240);
    std::vector<uint8_t> garbage(5000);
    // A fixed seed makes the random bytes the same in every run.
    std::mt19937 random(7);
    for (auto& byte : garbage)
        byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> damaged = good;
    // Overwrites 200 bytes from the middle of the scan data with 0xFF.
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 200; ++i)
        damaged[i] = 0xFF;
    std::vector<uint8_t> huge = good;  // the frame header claims 60000 x 60000 pixels
    // Looks for the first baseline frame header (0xFF 0xC0), whose height and width fields sit at
    // offsets 5-6 and 7-8; the bound keeps all four writes inside the buffer.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 0xEA, huge[i + 6] = 0x60, huge[i + 7] = 0xEA, huge[i + 8] = 0x60;
            break;
        }
    }
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"truncated to half", {good.begin(), good.begin() + good.size() / 2}},
        {"truncated before the scan", {good.begin(), good.begin() + 300}},
        {"only the start marker", {0xFF, 0xD8}},
        {"start and end markers", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"random bytes", garbage},
        {"random bytes after a start marker",
         [&] {
             std::vector<uint8_t> v{0xFF, 0xD8};
             v.insert(v.end(), garbage.begin(), garbage.end());
             return v;
         }()},
        {"scan data overwritten with markers", damaged},
        {"60000 x 60000 pixels claimed", huge},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
    };
    // A magenta 8x8 picture shows whether any failed decode wrote into the output.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::magenta);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeJpegFrame(c.bytes.data(), c.bytes.size(), QSize(160, 120), &picture));
        EXPECT_EQ(picture.size(), QSize(8, 8));
        EXPECT_EQ(picture.pixel(0, 0), QColor(Qt::magenta).rgb());
    }
    // A zero length and null data are refused as well; a good frame then still decodes into the
    // same picture after all those failures.
    EXPECT_FALSE(DecodeJpegFrame(good.data(), 0, QSize(), &picture));
    EXPECT_FALSE(DecodeJpegFrame(nullptr, 10, QSize(), &picture));
    EXPECT_TRUE(DecodeJpegFrame(good.data(), good.size(), QSize(), &picture));
}

TEST(FrameDecoder, AcceptsExtraneousBytesBeforeAMarker) {
    std::vector<uint8_t> jpeg = QuadrantJpeg(320, 240);
    // A stray byte before the end marker makes libjpeg warn about extraneous data; the picture
    // itself is whole.
    jpeg.insert(jpeg.end() - 2, 0x00);
    QImage picture;
    EXPECT_TRUE(DecodeJpegFrame(jpeg.data(), jpeg.size(), QSize(), &picture));
}

// Meant for the sanitizer builds: thousands of frames, good and bad, leave nothing behind.
TEST(FrameDecoder, ThousandsOfFramesGoodAndBad) {
    const std::vector<uint8_t> good = QuadrantJpeg(320, 240);
    QImage picture;
    int decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        // Every third frame is cut to a third of its length and must fail, so 2000 of the 3000
        // decode.
        const size_t length = i % 3 == 2 ? good.size() / 3 : good.size();
        decoded += DecodeJpegFrame(good.data(), length, QSize(160, 120), &picture) ? 1 : 0;
    }
    EXPECT_EQ(decoded, 2000);
}

}  // namespace
}  // namespace orvx
