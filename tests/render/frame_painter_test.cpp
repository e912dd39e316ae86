// The live picture copied onto the surface in strips: every pixel lands where one copy of the
// whole picture would put it, the last (shorter) strip included, and nothing around it changes.
#include "capture/render/frame_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace orvx {
namespace {

// A picture whose pixel (x, y) holds 1000 * y + x (opaque).
QImage Numbered(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, 0xFF000000u | static_cast<uint32_t>(1000 * y + x));
    }
    return picture;
}

TEST(PictureCopy, EveryPixelLandsWhereOneWholeCopyPutsItAndNothingElseChanges) {
    const QPoint at(30, 41);
    for (const QSize size : {QSize(935, 621), QSize(64, 64), QSize(17, 1), QSize(935, 63)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QImage picture = Numbered(size.width(), size.height());
        QImage strips(1000, 720, QImage::Format_RGB32);
        strips.fill(0xFF123456u);
        QImage whole = strips;
        {
            QPainter painter(&strips);
            DrawPictureUnscaled(painter, at, picture);
        }
        {
            QPainter painter(&whole);
            painter.drawImage(at, picture);
        }
        ASSERT_EQ(strips, whole);
        EXPECT_EQ(strips.pixel(at), picture.pixel(0, 0));
        EXPECT_EQ(strips.pixel(at + QPoint(size.width() - 1, size.height() - 1)),
                  picture.pixel(size.width() - 1, size.height() - 1));
        EXPECT_EQ(strips.pixel(at + QPoint(0, size.height())), 0xFF123456u);
    }
}

}  // namespace
}  // namespace orvx
