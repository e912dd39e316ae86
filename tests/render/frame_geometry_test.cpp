#include "capture/render/frame_geometry.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <climits>

#include "capture/render/frame_decoder.h"
#include "capture/render/frame_painter.h"
#include "test_jpeg.h"

namespace orvx {
namespace {

TEST(FrameGeometry, ZoomCropsTwentyFourPixelsPerStepAtLeftAndTop) {
    const struct {
        QSize surface;
        int32_t zoom;
        QRect crop;
    } cases[] = {
        {{960, 540}, 0, {0, 0, 960, 540}},
        {{960, 540}, 1, {24, 24, 936, 516}},
        {{960, 540}, 2, {48, 48, 912, 492}},  // (48, 48) to (960, 540)
        {{960, 540}, 22, {528, 528, 432, 12}},
        {{960, 540}, 23, {0, 0, 960, 540}},  // 552 reaches the height: plain picture
        {{540, 960}, 23, {0, 0, 540, 960}},  // ... or the width
        {{960, 540}, -3, {0, 0, 960, 540}},
        {{960, 540}, INT32_MAX, {0, 0, 960, 540}},
        {{935, 620}, 5, {120, 120, 815, 500}},
        {{0, 540}, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.surface.width() << "x" << c.surface.height() << " zoom " << c.zoom);
        EXPECT_EQ(ZoomCropOnSurface(c.surface, c.zoom), c.crop);
    }
}

TEST(FrameGeometry, CropMapsIntoThePicturesOwnPixels) {
    EXPECT_EQ(PictureSourceRect({1280, 720}, {960, 540}, 0), QRectF(0, 0, 1280, 720));
    EXPECT_EQ(PictureSourceRect({1280, 720}, {960, 540}, 2), QRectF(64, 64, 1216, 656));
    EXPECT_EQ(PictureSourceRect({640, 360}, {960, 540}, 2), QRectF(32, 32, 608, 328));
    EXPECT_EQ(PictureSourceRect({}, {960, 540}, 2), QRectF());
}

TEST(FrameGeometry, DecodeTargetGrowsWithTheZoom) {
    EXPECT_EQ(DecodeTargetSize({960, 540}, 0), QSize(960, 540));
    EXPECT_EQ(DecodeTargetSize({960, 540}, 2), QSize(1011, 593));
    EXPECT_EQ(DecodeTargetSize({960, 540}, 22), QSize(2134, 24300));
    EXPECT_EQ(DecodeTargetSize({}, 2), QSize());
}

// Surfaces below 96 rows: Qt fills more rows on its own thread pool, whose synchronisation
// ThreadSanitizer cannot see inside the uninstrumented Qt libraries.
QImage Surface(QSize size, const QImage& picture, int32_t zoom) {
    QImage surface(size, QImage::Format_RGB32);
    surface.fill(Qt::black);
    QPainter painter(&surface);
    PaintFrame(painter, surface.rect(), picture, zoom);
    return surface;
}

bool IsRed(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
bool IsBlue(QRgb p) {
    return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) > 200;
}
bool IsGreen(QRgb p) {
    return qRed(p) < 60 && qGreen(p) > 200 && qBlue(p) < 60;
}

TEST(FramePainter, StretchesThePictureOverTheWholeSurface) {
    const std::vector<uint8_t> jpeg = test::QuadrantJpeg(1280, 720);
    QImage picture;
    ASSERT_TRUE(DecodeJpegFrame(jpeg.data(), jpeg.size(), QSize(160, 90), &picture));
    const QImage plain = Surface({160, 90}, picture, 0);
    EXPECT_TRUE(IsRed(plain.pixel(0, 0)));
    EXPECT_TRUE(IsRed(plain.pixel(76, 41)));
    EXPECT_TRUE(IsBlue(plain.pixel(84, 41)));
    EXPECT_TRUE(IsGreen(plain.pixel(76, 49)));
    EXPECT_TRUE(IsBlue(plain.pixel(159, 0)));

    // A resized surface: the next frame fills the new size, aspect ratio not kept.
    const QImage narrow = Surface({40, 90}, picture, 0);
    EXPECT_TRUE(IsRed(narrow.pixel(17, 42)));
    EXPECT_TRUE(IsBlue(narrow.pixel(23, 42)));
    EXPECT_TRUE(IsGreen(narrow.pixel(17, 48)));
}

TEST(FramePainter, ZoomMovesTheCentreTowardTheTopLeftAndKeepsTheBottomRightCorner) {
    // The quadrant borders sit at 3/4 of the picture, so they stay on screen while zooming.
    const std::vector<uint8_t> jpeg = test::QuadrantJpeg(1280, 720, 960, 540);
    QImage picture;
    ASSERT_TRUE(DecodeJpegFrame(jpeg.data(), jpeg.size(), QSize(), &picture));
    // Zoom 1 on 160 x 90: crop 24; the border at stretched x 120 shows at
    // (120 - 24) * 160 / 136 = 112.9, the one at y 67.5 at (67.5 - 24) * 90 / 66 = 59.3.
    const QImage zoomed = Surface({160, 90}, picture, 1);
    EXPECT_TRUE(IsRed(zoomed.pixel(109, 56)));
    EXPECT_TRUE(IsBlue(zoomed.pixel(116, 56)));
    EXPECT_TRUE(IsGreen(zoomed.pixel(109, 63)));
    const QImage plain = Surface({160, 90}, picture, 0);
    EXPECT_TRUE(IsRed(plain.pixel(116, 56)));  // the border moved left under the zoom
    EXPECT_EQ(zoomed.pixel(159, 89), plain.pixel(159, 89));
    // A crop that reaches the surface draws the plain picture.
    EXPECT_EQ(Surface({160, 90}, picture, 4), plain);
}

TEST(FramePainter, DrawsNothingWithoutAPicture) {
    const QImage surface = Surface({64, 48}, QImage(), 0);
    EXPECT_EQ(surface.pixel(10, 10), QColor(Qt::black).rgb());
}

}  // namespace
}  // namespace orvx
