// Names of recordings and snapshots: formats, the folder as stored, long folders kept whole.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "base/text.h"
#include "media/capture_names.h"

namespace orvx {
namespace {

// kNewYear has single-digit month, day, hour, minute and second and a 7 ms part, so it exposes the
// zero padding: 7 ms becomes 007.
constexpr LocalTime kMarch{2024, 3, 5, 14, 7, 59, 123};
constexpr LocalTime kNewYear{2025, 1, 1, 9, 5, 3, 7};

TEST(CaptureNames, EachKindFollowsItsFormat) {
    struct Row {
        const char* what;
        std::u16string (*build)(const std::u16string&, const LocalTime&);
        LocalTime time;
        std::u16string folder, expected;
    };
    // Recordings use "YYYY-MM-DD HH-MM_SS_mmm.avi". Bitmaps run minutes, seconds and milliseconds
    // together after "HH-", and JPEGs separate every field with "-". An empty or root folder
    // yields a name directly under "/".
    const Row rows[] = {
        {"recording", RecordingPath, kMarch, u"/v", u"/v/2024-03-05 14-07_59_123.avi"},
        {"bitmap", BmpSnapshotPath, kMarch, u"/p", u"/p/2024-03-05-14-0759123.bmp"},
        {"jpeg", JpegSnapshotPath, kMarch, u"/p", u"/p/2024-03-05-14-07-59-123.jpg"},
        {"bitmap, padded fields", BmpSnapshotPath, kNewYear, u"/p",
         u"/p/2025-01-01-09-0503007.bmp"},
        {"jpeg, padded fields", JpegSnapshotPath, kNewYear, u"/p",
         u"/p/2025-01-01-09-05-03-007.jpg"},
        {"empty folder", BmpSnapshotPath, kNewYear, u"", u"/2025-01-01-09-0503007.bmp"},
        {"folder with a trailing slash gets no second one", RecordingPath, kNewYear, u"/v/",
         u"/v/2025-01-01 09-05_03_007.avi"},
        {"root folder", JpegSnapshotPath, kNewYear, u"/", u"/2025-01-01-09-05-03-007.jpg"},
        {"wide folder name", JpegSnapshotPath, kNewYear, u"/\u56fe\u7247",
         u"/\u56fe\u7247/2025-01-01-09-05-03-007.jpg"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(WideToAnsi(row.build(row.folder, row.time)), WideToAnsi(row.expected));
    }
}

TEST(CaptureNames, LongFoldersKeepTheWholeNameAndItsExtension) {
    // The folder is 1 + 120 + 1 + 120 + 1 + 40 = 283 characters, and each builder appends the file
    // name to it whole, with nothing cut.
    const std::u16string folder = u"/" + std::u16string(120, u'a') + u"/" +
                                  std::u16string(120, u'b') + u"/" + std::u16string(40, u'c');
    EXPECT_EQ(RecordingPath(folder, kMarch), folder + u"/2024-03-05 14-07_59_123.avi");
    EXPECT_EQ(BmpSnapshotPath(folder, kMarch), folder + u"/2024-03-05-14-0759123.bmp");
    EXPECT_EQ(JpegSnapshotPath(folder, kMarch), folder + u"/2024-03-05-14-07-59-123.jpg");
}

TEST(CaptureNames, LocalTimeOfAnInstantUsesTheLocalZone) {
    // TZ is saved so it can be restored after the call, which keeps the zone later tests see;
    // tzset makes each change take effect for local-time conversion.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC-2", 1);  // two hours east of UTC
    ::tzset();
    using namespace std::chrono;
    // 07:05:03.007 UTC, which two hours east is 09:05:03.007 on the same day.
    const auto instant = sys_days{2025y / 1 / 1} + 7h + 5min + 3s + 7ms;
    const LocalTime t = LocalTimeAt(instant);
    // The zone is put back before any check runs.
    if (old) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 3);
    EXPECT_EQ(t.millisecond, 7);
}

}  // namespace
}  // namespace orvx
