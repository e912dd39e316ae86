// The live view's pictures made ready off the user-interface thread: resampled nearest pixel to
// exactly the surface's size, through the zoom's crop, decoded and resampled row by row.
#include "capture/render/frame_resampler.h"

#include <gtest/gtest.h>

#include <QRect>

#include "capture/render/frame_decoder.h"
#include "capture/render/frame_geometry.h"
#include "test_jpeg.h"

namespace orvx {
namespace {

// A w x h picture whose pixel (x, y) holds the value 1000 * y + x.
QImage Numbered(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixel(x, y, static_cast<uint32_t>(1000 * y + x));
        }
    }
    return picture;
}

uint32_t At(const QImage& picture, int x, int y) {
    return reinterpret_cast<const uint32_t*>(picture.constScanLine(y))[x];
}

TEST(FrameResampler, TakesTheSourcePixelUnderEachCentre) {
    const QImage source = Numbered(8, 4);
    const struct {
        const char* name;
        QRectF sourceRect;
        QSize size;
        std::vector<uint32_t> firstRow;  // the output's top row
        uint32_t bottomRight;
    } cases[] = {
        {"halved", {0, 0, 8, 4}, {4, 2}, {1001, 1003, 1005, 1007}, 3007},
        {"doubled", {0, 0, 8, 4}, {16, 8}, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7}, 3007},
        {"stretched one way only", {0, 0, 8, 4}, {3, 4}, {1, 4, 6}, 3006},
        {"a crop", {2, 1, 4, 2}, {4, 2}, {1002, 1003, 1004, 1005}, 2005},
        {"a crop at fractions", {1.5, 0.5, 3, 3}, {3, 3}, {1002, 1003, 1004}, 3004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage out = ResampleNearest(source, c.sourceRect, c.size);
        ASSERT_EQ(out.size(), c.size);
        ASSERT_EQ(out.format(), QImage::Format_RGB32);
        for (size_t x = 0; x < c.firstRow.size(); ++x) {
            EXPECT_EQ(At(out, static_cast<int>(x), 0) & 0xFFFFFFu, c.firstRow[x]) << "x " << x;
        }
        EXPECT_EQ(At(out, c.size.width() - 1, c.size.height() - 1) & 0xFFFFFFu, c.bottomRight);
    }
    // The same size and the whole picture: the picture itself, not a copy.
    EXPECT_EQ(ResampleNearest(source, QRectF(source.rect()), source.size()).constBits(),
              source.constBits());
    EXPECT_TRUE(ResampleNearest(source, {0, 0, 8, 4}, {0, 3}).isNull());
    EXPECT_TRUE(ResampleNearest(source, {0, 0, 0, 4}, {4, 3}).isNull());
    EXPECT_TRUE(ResampleNearest(QImage(), {0, 0, 8, 4}, {4, 3}).isNull());
}

enum class Quadrant { Red, Blue, Green, White };

Quadrant Classify(QRgb p) {
    if (qGreen(p) > 200) {
        return qRed(p) > 200 ? Quadrant::White : Quadrant::Green;
    }
    return qRed(p) > 200 ? Quadrant::Red : Quadrant::Blue;
}

// Every pixel of the made picture shows the quadrant that lies under its centre in the picture
// stretched over the surface and cropped by the zoom, except the two pixels next to a border.
void ExpectQuadrants(const QImage& made, QSize picture, QPoint split, int32_t zoom) {
    const QRectF source = PictureSourceRect(picture, made.size(), zoom);
    int wrong = 0;
    for (int y = 0; y < made.height(); ++y) {
        const double pictureY = source.y() + (y + 0.5) * source.height() / made.height();
        for (int x = 0; x < made.width(); ++x) {
            const double pictureX = source.x() + (x + 0.5) * source.width() / made.width();
            const double marginX = 2.0 * source.width() / made.width() + 8;
            const double marginY = 2.0 * source.height() / made.height() + 8;
            if (std::abs(pictureX - split.x()) < marginX ||
                std::abs(pictureY - split.y()) < marginY) {
                continue;
            }
            const bool right = pictureX >= split.x(), bottom = pictureY >= split.y();
            const Quadrant expected = bottom ? (right ? Quadrant::White : Quadrant::Green)
                                             : (right ? Quadrant::Blue : Quadrant::Red);
            wrong += Classify(made.pixel(x, y)) != expected ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(LiveDecode, FitsThePictureToTheSurfaceThroughTheZoom) {
    const struct {
        QSize picture;
        QPoint split;
        QSize surface;
        int32_t zoom;
    } cases[] = {
        {{1280, 720}, {640, 360}, {935, 620}, 0},    // shrunk one way, enlarged the other
        {{1920, 1080}, {960, 540}, {935, 620}, 0},   // shrunk both ways
        {{1920, 1080}, {400, 300}, {320, 180}, 0},   // decoded at 1/4 first
        {{1280, 720}, {640, 360}, {1855, 1000}, 0},  // enlarged, maximised
        {{1280, 720}, {960, 540}, {160, 90}, 1},    {{1280, 720}, {960, 540}, {935, 620}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.picture.width() << "x" << c.picture.height() << " on "
                     << c.surface.width() << "x" << c.surface.height() << " zoom " << c.zoom);
        const std::vector<uint8_t> jpeg =
            test::QuadrantJpeg(c.picture.width(), c.picture.height(), c.split.x(), c.split.y());
        QImage made;
        ASSERT_TRUE(DecodeJpegForSurface(jpeg.data(), jpeg.size(), c.surface, c.zoom, &made));
        ASSERT_EQ(made.size(), c.surface);
        // The decoder may have scaled the picture down: the split moves with it.
        ExpectQuadrants(made, c.picture, c.split, c.zoom);
    }
}

TEST(LiveDecode, RefusesDamageAndKeepsThePreviousPicture) {
    const std::vector<uint8_t> good = test::QuadrantJpeg(640, 360);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    const std::vector<uint8_t> text{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    QImage previous(4, 4, QImage::Format_RGB32);
    previous.fill(Qt::magenta);
    for (const auto* bytes : {&cut, &text}) {
        QImage picture = previous;
        EXPECT_FALSE(DecodeJpegForSurface(bytes->data(), bytes->size(), {320, 180}, 0, &picture));
        EXPECT_EQ(picture, previous);
    }
    QImage picture = previous;
    EXPECT_FALSE(DecodeJpegForSurface(nullptr, 10, {320, 180}, 0, &picture));
    EXPECT_FALSE(DecodeJpegForSurface(good.data(), good.size(), {320, 180}, 0, nullptr));
    EXPECT_EQ(picture, previous);
    // No surface yet: the whole picture at its own size.
    ASSERT_TRUE(DecodeJpegForSurface(good.data(), good.size(), QSize(), 0, &picture));
    EXPECT_EQ(picture.size(), QSize(640, 360));
}

}  // namespace
}  // namespace orvx
