// When an item was taken: EXIF, the viewer's file names, the file's time.
#include <gtest/gtest.h>

#include <QDateTime>

#include "gallery/item_time.h"
#include "gallery/thumbnail.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/media/media_test_support.h"

namespace orvx::gallery {
namespace {

// Builds the expected value in the local time zone, so the cases compare local wall-clock times on
// whatever machine runs them.
int64_t Local(int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch();
}

// The separators between minutes, seconds and milliseconds may be '-', ' ', '_' or none. A
// directory part and a '_2' or '-marked' suffix are allowed. An impossible date, another extension
// or a leading character gives -1.
TEST(ItemTime, ReadsTheTimeInTheNamesTheViewerWrites) {
    const struct {
        const char* name;
        int64_t ms;
    } cases[] = {
        {"2024-03-05-14-07-59-123.jpg", Local(2024, 3, 5, 14, 7, 59, 123)},
        {"/p/2024-03-05-14-0759123.bmp", Local(2024, 3, 5, 14, 7, 59, 123)},
        {"/v/2024-03-05 14-07_59_123.avi", Local(2024, 3, 5, 14, 7, 59, 123)},
        {"2024-03-05-14-07-59-123_2.jpg", Local(2024, 3, 5, 14, 7, 59, 123)},
        {"2024-03-05-14-07-59-123-marked.jpg", Local(2024, 3, 5, 14, 7, 59, 123)},
        {"2024-02-30-14-07-59-123.jpg", -1},  // no such day
        {"2024-03-05-25-07-59-123.jpg", -1},  // no such hour
        {"IMG_0001.jpg", -1},
        {"2024-03-05-14-07-59-123.png", -1},
        {"x2024-03-05-14-07-59-123.jpg", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeFromCaptureName(c.name), c.ms) << c.name;
}

// A JPEG start with one APP1 EXIF block: IFD0 with orientation and the EXIF pointer, the EXIF
// directory with DateTimeOriginal.
std::string ExifJpeg(bool bigEndian, int orientation, const std::string& dateTime) {
    std::string tiff;
    // Writes in the byte order the header announces, so one builder covers both orders.
    const auto u16 = [&](uint32_t v) {
        if (bigEndian)
            tiff += {static_cast<char>(v >> 8), static_cast<char>(v)};
        else
            tiff += {static_cast<char>(v), static_cast<char>(v >> 8)};
    };
    const auto u32 = [&](uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    // TIFF header: byte-order mark, 42, then the offset of IFD0 from the start of this header.
    tiff += bigEndian ? "MM" : "II";
    u16(42);
    u32(8);  // IFD0 at 8: 2 entries -> 2 + 24 + 4 = 30 bytes, EXIF IFD at 38
    u16(2);
    // Orientation entry, type 3, count 1. Its value fills the first two of the four value bytes,
    // and the other two are zero.
    u16(0x0112), u16(3), u32(1), u16(static_cast<uint32_t>(orientation)), u16(0);
    // EXIF pointer entry, type 4, pointing at offset 38, where IFD0 ends.
    u16(0x8769), u16(4), u32(1), u32(38);
    // A next-IFD offset of 0 ends the chain.
    u32(0);
    u16(1);  // EXIF IFD: 1 entry -> 2 + 12 + 4 = 18 bytes, the text at 56
    // DateTimeOriginal, type 2, count 20: the 19 characters of a date such as 2025:12:24 18:30:05
    // plus its closing NUL, stored at offset 56.
    u16(0x9003), u16(2), u32(20), u32(56);
    u32(0);
    tiff += dateTime;
    tiff.push_back('\0');
    // The six-byte Exif identifier holds two NULs, so its length is given explicitly.
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    // A JPEG segment length counts its own two length bytes but not the marker.
    const size_t length = body.size() + 2;
    // The start-of-image and APP1 markers. Only the end-of-image marker follows the block, with no
    // picture data between.
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    jpeg += {static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)};
    return jpeg + body + "\xFF\xD9";
}

TEST(ItemTime, ReadsExifTimeAndOrientationAndIgnoresNonsense) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
        const ExifFacts facts = ReadExif(ExifJpeg(bigEndian, 6, "2025:12:24 18:30:05"));
        EXPECT_EQ(facts.orientation, 6);
        EXPECT_EQ(facts.dateTimeOriginalMs, Local(2025, 12, 24, 18, 30, 5, 0));
        // An orientation outside the defined range falls back to 1, and month 13 gives no date.
        const ExifFacts bad = ReadExif(ExifJpeg(bigEndian, 9, "2025:13:24 18:30:05"));
        EXPECT_EQ(bad.orientation, 1);
        EXPECT_EQ(bad.dateTimeOriginalMs, -1);
    }
    // Cut anywhere, the block gives defaults and never reads past the bytes.
    const std::string whole = ExifJpeg(false, 3, "2025:12:24 18:30:05");
    // Every prefix short of the end marker is tried, including the one that drops only the date's
    // closing NUL, and each must give no date.
    for (size_t size = 0; size < whole.size() - 2; ++size) {
        const ExifFacts facts = ReadExif(whole.substr(0, size));
        EXPECT_EQ(facts.dateTimeOriginalMs, -1) << size;
    }
}

TEST(ItemTime, TakesExifThenTheNameThenTheFileTime) {
    test::TempDir folder;
    const std::string dir = folder.path().string();
    // The file time is passed in rather than read from disk, so the .avi paths never need to
    // exist.
    const int64_t modified = 1'700'000'000'000;
    const std::string exif = dir + "/IMG_1.jpg";
    test::WriteText(exif, ExifJpeg(true, 1, "2025:12:24 18:30:05"));
    const std::string named = test::WriteJpegStill(dir, "2024-03-05-14-07-59-123.jpg", 64, 48, 1);
    const std::string plain = test::WriteJpegStill(dir, "copy.jpg", 64, 48, 2);
    const struct {
        std::string path;
        bool recording;
        int64_t durationMs;
        TakenTime expected;
    } cases[] = {
        {exif, false, -1, {Local(2025, 12, 24, 18, 30, 5, 0), TimeSource::Exif}},
        {named, false, -1, {Local(2024, 3, 5, 14, 7, 59, 123), TimeSource::Name}},
        {plain, false, -1, {modified, TimeSource::FileTime}},
        {dir + "/2024-03-05 14-07_59_123.avi",
         true,
         5000,
         {Local(2024, 3, 5, 14, 7, 59, 123), TimeSource::Name}},
        {dir + "/clip.avi", true, 5000, {modified - 5000, TimeSource::FileTimeMinusDuration}},
        {dir + "/clip.avi", true, -1, {modified, TimeSource::FileTime}},
    };
    // A recording with no time in its name counts its duration back from the file time:
    // 1,700,000,000,000 - 5000 ms. With the duration unknown (-1), the file time is taken as it
    // is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TakenTime taken = TakenTimeOf(c.path, c.recording, modified, c.durationMs);
        EXPECT_EQ(taken.ms, c.expected.ms);
        EXPECT_EQ(taken.source, c.expected.source);
    }
}

// A picture 80 x 40 with a red left quarter, stored with each EXIF orientation: shown upright
// it is 40 x 80 (5..8) with the red where the orientation turns it, in the full picture, the
// thumbnail and the header's size.
TEST(Orientation, PicturesAreShownUprightEverywhere) {
    // Red fills x 0..19 of the 80 columns, the left quarter.
    QImage stored(80, 40, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    std::string error;
    const std::string jpeg = EncodeJpeg(stored, 95, &error);
    ASSERT_FALSE(jpeg.empty()) << error;
    test::TempDir folder;
    const struct {
        int orientation;
        QSize upright;
        QPoint red;  // a point (in the upright picture, as share of its size) that is red
    } cases[] = {
        {1, {80, 40}, {10, 50}}, {3, {80, 40}, {90, 50}}, {6, {40, 80}, {50, 10}},
        {8, {40, 80}, {50, 90}}, {2, {80, 40}, {90, 50}}, {5, {40, 80}, {50, 10}},
    };
    // Red points are in percent of the upright size. Orientation 6 turns the picture a quarter so
    // the red quarter lands on top at 50, 10. Orientation 3 turns it half-way, putting red at the
    // right edge. Orientation 2 mirrors it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string exif = ExifJpeg(false, c.orientation, "2025:12:24 18:30:05");
        const std::string path =
            folder.path().string() + "/o" + std::to_string(c.orientation) + ".jpg";
        // Drops the end marker of the EXIF block and the start marker of the encoded picture. The
        // file then has one start marker, the APP1 block, then the picture's own segments.
        test::WriteText(path, exif.substr(0, exif.size() - 2) + jpeg.substr(2));
        const QImage full = LoadPicture(path, MediaKind::Picture, QSize(), &error);
        ASSERT_FALSE(full.isNull()) << error;
        EXPECT_EQ(full.size(), c.upright);
        // For example, orientation 8 gives 40 x 80 and the point 20, 72.
        const QPoint at(full.width() * c.red.x() / 100, full.height() * c.red.y() / 100);
        EXPECT_GT(qRed(full.pixel(at)), 200) << at.x() << "," << at.y();
        EXPECT_LT(qBlue(full.pixel(at)), 80);
        int32_t width = 0, height = 0;
        // The size read for the header must be the upright one as well.
        ASSERT_TRUE(PictureSize(path, &width, &height));
        EXPECT_EQ(QSize(width, height), c.upright);
        const Thumbnail thumb = MakeThumbnail(path, MediaKind::Picture, QSize(40, 40));
        ASSERT_FALSE(thumb.image.isNull()) << thumb.error;
        // The 40 x 40 bound only limits the thumbnail's pixels. Its shape must still follow the
        // upright picture, and width and height report the full upright size.
        EXPECT_EQ(thumb.image.width() > thumb.image.height(),
                  c.upright.width() > c.upright.height());
        EXPECT_EQ(QSize(thumb.width, thumb.height), c.upright);
    }
}

}  // namespace
}  // namespace orvx::gallery
