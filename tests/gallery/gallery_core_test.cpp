// The gallery's core on real files: listing folders, thumbnails of good and bad media, the
// thumbnail cache, background loading, notes files and SHA-256.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>

#include "gallery/media_scan.h"
#include "gallery/recording_probe.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail.h"
#include "gallery/thumbnail_cache.h"
#include "gallery/thumbnail_loader.h"
#include "gallery/trash.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/media/jpeg_test_pictures.h"
#include "tests/media/media_test_support.h"

namespace orvx::gallery {
namespace {

using test::EncodeTestJpeg;
using test::JpegKind;
using test::TempDir;

// Keeps only the last path component, so the checks do not depend on the temporary folder's name.
std::string Name(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// "p0.jpg", "p1.jpg", ...: built by appending, which GCC 12 at -O3 does not mistake for an
// overlapping copy as it does "p" + std::to_string(i) + ".jpg".
std::string PictureName(int number) {
    std::string name("p");
    name.append(std::to_string(number)).append(".jpg");
    return name;
}

TEST(MediaScan, ListsStillsAndRecordingsNewestFirstWithTheirMarkedVersions) {
    TempDir pictures, videos;
    const std::string old = test::WriteJpegStill(pictures.path(), "a.jpg", 64, 48, 1);
    const std::string bmp = test::WriteBmpStill(pictures.path(), "b.bmp", 64, 48, 2);
    const std::string marked = test::WriteJpegStill(pictures.path(), "a-marked.jpg", 64, 48, 3);
    const std::string orphan = test::WriteJpegStill(pictures.path(), "gone-marked.jpg", 64, 48, 4);
    const std::string avi = test::WriteRecording(videos.path(), "r.avi", 64, 48, 3);
    test::WriteText(pictures.File("a.jpg.orvx.json"), "{}");
    test::WriteText(pictures.File("notes.txt"), "not media");
    test::WriteText(pictures.File(".hidden.jpg"), "hidden");
    std::filesystem::create_directory(pictures.path() / "sub.jpg");
    test::SetModifiedTime(old, 1000);
    test::SetModifiedTime(marked, 5000);
    test::SetModifiedTime(bmp, 2000);
    test::SetModifiedTime(avi, 3000);
    test::SetModifiedTime(orphan, 500);

    // The picture folder named twice (once with a trailing slash) and a folder not made yet.
    const ScanResult scan = ScanFolders({pictures.path().string(), videos.path().string(),
                                         pictures.path().string() + "/", videos.File("not-yet")});
    // Naming the same folder twice yields no duplicate items, and a folder that does not exist yet
    // yields no error.
    EXPECT_TRUE(scan.errors.empty());
    ASSERT_EQ(scan.items.size(), 4u);
    EXPECT_EQ(Name(scan.items[0].path), "r.avi");
    EXPECT_EQ(scan.items[0].kind, MediaKind::Recording);
    EXPECT_EQ(Name(scan.items[1].path), "b.bmp");
    EXPECT_EQ(Name(scan.items[2].path), "a.jpg");
    EXPECT_EQ(scan.items[2].markedPath, marked);
    EXPECT_EQ(Name(scan.items[3].path), "gone-marked.jpg");
    // modifiedNs is in nanoseconds, so 1000 seconds becomes 1000 × 10^9.
    EXPECT_EQ(scan.items[2].modifiedNs, 1000LL * 1'000'000'000);
}

// A regular file given as a folder produces an error entry carrying the system's reason, rather
// than a failed scan.
TEST(MediaScan, ReportsAFolderThatCannotBeListed) {
    TempDir folder;
    test::WriteText(folder.File("file"), "x");
    const ScanResult scan = ScanFolders({folder.File("file")});
    ASSERT_EQ(scan.errors.size(), 1u);
    EXPECT_EQ(scan.errors[0], "cannot list " + folder.File("file") + ": Not a directory");
}

// The original's extension is replaced, and the result always ends in .jpg, even for a bitmap. A
// dot in a folder name is not taken as an extension, a name without an extension just gets the
// suffix, and IsMarkedName ignores case.
TEST(MediaScan, NamesTheMarkedVersionBesideTheOriginal) {
    EXPECT_EQ(MarkedPathFor("/p/2024-03-05-14-07-59-123.jpg"),
              "/p/2024-03-05-14-07-59-123-marked.jpg");
    EXPECT_EQ(MarkedPathFor("/p.d/x.bmp"), "/p.d/x-marked.jpg");
    EXPECT_EQ(MarkedPathFor("/p.d/noext"), "/p.d/noext-marked.jpg");
    EXPECT_TRUE(IsMarkedName("/p/X-MARKED.JPG"));
}

// Writes the bytes and returns the path, so a case's maker can be a single return statement.
std::string Write(const std::string& path, const std::string& bytes) {
    test::WriteText(path, bytes);
    return path;
}

// One row of the table: a maker that writes the media into the given folder, the kind passed to
// MakeThumbnail, and either the full width expected on success or a fragment of the expected
// error.
struct ThumbnailCase {
    const char* name;
    std::function<std::string(const std::string& folder)> make;  // returns the path
    MediaKind kind;
    int32_t fullWidth;      // 0: picture expected to fail
    std::string errorPart;  // part of the error when it fails
};

TEST(Thumbnail, GoodMediaGiveAPictureAndBadMediaAClearReason) {
    TempDir folder;
    // Every maker writes into this one folder, so each case uses its own file name.
    const std::string f = folder.path().string();
    const std::vector<ThumbnailCase> cases{
        {"jpeg 1080p",
         [](const std::string& d) { return test::WriteJpegStill(d, "big.jpg", 1920, 1080, 1); },
         MediaKind::Picture, 1920, ""},
        {"jpeg 720p",
         [](const std::string& d) { return test::WriteJpegStill(d, "hd.JPG", 1280, 720, 2); },
         MediaKind::Picture, 1280, ""},
        {"small jpeg",
         [](const std::string& d) { return test::WriteJpegStill(d, "s.jpeg", 40, 30, 3); },
         MediaKind::Picture, 40, ""},
        {"top-down bitmap",
         [](const std::string& d) { return test::WriteBmpStill(d, "u.bmp", 640, 480, 4); },
         MediaKind::Picture, 640, ""},
        {"recording",
         [](const std::string& d) { return test::WriteRecording(d, "r.avi", 320, 240, 32); },
         MediaKind::Recording, 320, ""},
        {"truncated jpeg",
         [](const std::string& d) {
             // Cutting the file at half keeps the header readable but leaves the compressed data
             // incomplete.
             const std::string jpeg = test::MakeJpeg(640, 480, 5);
             test::WriteText(d + "/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
             return d + "/cut.jpg";
         },
         MediaKind::Picture, 0, "damaged JPEG picture"},
        {"progressive jpeg",
         [](const std::string& d) {
             return Write(d + "/p.jpg", EncodeTestJpeg(640, 480, JpegKind::Progressive));
         },
         MediaKind::Picture, 640, ""},
        {"greyscale jpeg",
         [](const std::string& d) {
             return Write(d + "/g.jpg", EncodeTestJpeg(320, 240, JpegKind::Grey));
         },
         MediaKind::Picture, 320, ""},
        {"Adobe CMYK jpeg",
         [](const std::string& d) {
             return Write(d + "/cmyk.jpg", EncodeTestJpeg(320, 240, JpegKind::AdobeCmyk));
         },
         MediaKind::Picture, 320, ""},
        {"jpeg whose data segment is short",
         [](const std::string& d) {
             // The expected error is matched as written, including the file name and the decoder's
             // own message in brackets.
             return Write(d + "/short.jpg",
                          test::WithShortDataSegment(EncodeTestJpeg(640, 480, JpegKind::Baseline)));
         },
         MediaKind::Picture, 0,
         "short.jpg: damaged JPEG picture (Corrupt JPEG data: premature end of data segment)"},
        {"progressive jpeg claiming 30000x30000",
         [](const std::string& d) {
             // The header claims 30000x30000 over a 64x64 body, so the refusal has to come from
             // the claimed size alone.
             return Write(
                 d + "/bomb.jpg",
                 test::ClaimingSize(EncodeTestJpeg(64, 64, JpegKind::Progressive), 30000, 30000));
         },
         MediaKind::Picture, 0, "bomb.jpg: picture too large: 30000x30000"},
        {"text named jpg",
         [](const std::string& d) {
             test::WriteText(d + "/t.jpg", "hello, not a picture");
             return d + "/t.jpg";
         },
         MediaKind::Picture, 0, "not a JPEG picture"},
        {"empty jpg",
         [](const std::string& d) {
             test::WriteText(d + "/e.jpg", "");
             return d + "/e.jpg";
         },
         MediaKind::Picture, 0, "not a JPEG picture"},
        {"truncated bitmap",
         [](const std::string& d) {
             const std::string path = test::WriteBmpStill(d, "cut.bmp", 64, 64, 6);
             const std::string bytes = test::ReadText(path);
             // Dropping the last 1000 bytes leaves a header that promises more pixel data than the
             // file holds.
             test::WriteText(path, bytes.substr(0, bytes.size() - 1000));
             return path;
         },
         MediaKind::Picture, 0, "cut short"},
        {"text named bmp",
         [](const std::string& d) {
             test::WriteText(d + "/t.bmp", "BM not really");
             return d + "/t.bmp";
         },
         MediaKind::Picture, 0, "not a readable picture"},
        {"missing file", [](const std::string& d) { return d + "/missing.jpg"; },
         MediaKind::Picture, 0, "No such file or directory"},
        {"text named avi",
         [](const std::string& d) {
             // The file starts as a RIFF container but not of the AVI form, so the AVI check
             // rejects it.
             test::WriteText(d + "/t.avi", "RIFF....WAVEfmt ");
             return d + "/t.avi";
         },
         MediaKind::Recording, 0, "is not an AVI file"},
        {"recording with a damaged first frame",
         [](const std::string& d) {
             const std::string path = test::WriteRecording(d, "bad.avi", 64, 48, 2);
             std::string bytes = test::ReadText(path);
             std::fill(bytes.begin() + 2048 + 8, bytes.begin() + 2048 + 40,
                       '\0');  // SOI and tables
             test::WriteText(path, bytes);
             return path;
         },
         MediaKind::Recording, 0, "first frame"},
    };
    for (const ThumbnailCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(f);
        const Thumbnail thumbnail = MakeThumbnail(path, c.kind);
        // A positive width marks a case that must decode; zero marks one that must fail.
        if (c.fullWidth > 0) {
            ASSERT_FALSE(thumbnail.image.isNull()) << thumbnail.error;
            EXPECT_EQ(thumbnail.width, c.fullWidth);
            EXPECT_LE(thumbnail.image.width(), kThumbnailWidth);
            EXPECT_LE(thumbnail.image.height(), kThumbnailHeight);
            // Fitted: one side touches the box unless the picture is smaller than it.
            if (c.fullWidth > kThumbnailWidth) {
                // A picture larger than the box is scaled until one side meets it. A smaller one,
                // such as the 40x30 case, is not enlarged, which is why this check is guarded.
                EXPECT_TRUE(thumbnail.image.width() == kThumbnailWidth ||
                            thumbnail.image.height() == kThumbnailHeight);
            }
        } else {
            EXPECT_TRUE(thumbnail.image.isNull());
            // Matched as a substring, so a case need only give the meaningful part of the message.
            EXPECT_NE(thumbnail.error.find(c.errorPart), std::string::npos) << thumbnail.error;
        }
    }
}

// The annotator and the report decode from files too: at full size and at the report's size a
// picture that needs more memory than the bound is refused with the reason, while its
// thumbnail, decoded an eighth at a time, stays within it.
TEST(Thumbnail, PicturesTooLargeToDecodeAreRefusedWithTheReason) {
    // Both files claim 16000x16000 over a 64x64 body. At full size the baseline file is refused
    // for its size. As a thumbnail, scaled to an eighth, it gets past the bound and fails instead
    // on the missing data. The progressive file is refused for its size even as a thumbnail.
    TempDir folder;
    const std::string baseline =
        Write(folder.File("wide.jpg"),
              test::ClaimingSize(EncodeTestJpeg(64, 64, JpegKind::Baseline), 16000, 16000));
    const std::string progressive =
        Write(folder.File("deep.jpg"),
              test::ClaimingSize(EncodeTestJpeg(64, 64, JpegKind::Progressive), 16000, 16000));
    const struct {
        const char* name;
        std::string path;
        QSize box;
        std::string error;
    } cases[] = {
        {"baseline at full size", baseline, QSize(),
         baseline + ": picture too large: 16000x16000 needs"},
        {"baseline as a thumbnail", baseline, QSize(kThumbnailWidth, kThumbnailHeight),
         baseline + ": damaged JPEG picture"},
        {"progressive as a thumbnail", progressive, QSize(kThumbnailWidth, kThumbnailHeight),
         progressive + ": picture too large: 16000x16000 progressive needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_TRUE(LoadPicture(c.path, MediaKind::Picture, c.box, &error).isNull());
        // Only the prefix is compared, because the message goes on to state the amount needed,
        // which the test does not fix.
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
}

TEST(Thumbnail, KeepsTheColoursOfThePicture) {
    TempDir folder;
    // Left half red, right half blue, as a JPEG, decoded at 1/8.
    QImage source(1600, 1200, QImage::Format_RGB32);
    // The picture is blue everywhere, then red over x 0 to 799, giving the two halves.
    source.fill(Qt::blue);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 800; ++x)
            source.setPixel(x, y, qRgb(255, 0, 0));
    std::string error;
    const std::string jpeg = EncodeJpeg(source, 90, &error);
    ASSERT_FALSE(jpeg.empty()) << error;
    const QImage small = DecodeJpegScaled(jpeg, QSize(160, 120), &error);
    ASSERT_EQ(small.size(), QSize(160, 120));
    // (20,60) is well inside the red half and (140,60) well inside the blue half, away from the
    // edge at x 80 where JPEG blurs the colours together.
    EXPECT_GT(qRed(small.pixel(20, 60)), 200);
    EXPECT_LT(qBlue(small.pixel(20, 60)), 60);
    EXPECT_GT(qBlue(small.pixel(140, 60)), 200);
}

// 40 frames at 16 fps give a duration of 40 / 16 = 2.5 s, which is the 2500 ms expected.
TEST(RecordingProbe, ReadsSizeCountDurationAndFirstFrame) {
    TempDir folder;
    const std::string path = test::WriteRecording(folder.path(), "r.avi", 320, 240, 40);
    const RecordingInfo info = ProbeRecording(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.frameCount, 40u);
    EXPECT_DOUBLE_EQ(info.fps, 16.0);
    EXPECT_EQ(info.durationMs, 2500);
    EXPECT_FALSE(info.countedOnDisk);
    // The first frame's bytes match exactly the JPEG written as frame 1.
    EXPECT_EQ(std::string(info.firstFrame.begin(), info.firstFrame.end()),
              test::MakeJpeg(320, 240, 1));
}

// The recording is killed before it is finished, so the probe reports that it counted the frames
// on disk and finds all five.
TEST(RecordingProbe, CountsTheFramesOfARecordingCutShort) {
    TempDir folder;
    std::vector<std::vector<uint8_t>> frames;
    for (uint8_t i = 1; i <= 5; ++i) {
        const std::string jpeg = test::MakeJpeg(160, 120, i);
        frames.emplace_back(jpeg.begin(), jpeg.end());
    }
    const std::string path = folder.File("killed.avi");
    // RecordAndKill returns an empty string when it succeeds.
    ASSERT_EQ(test::RecordAndKill(path, frames), "");
    const RecordingInfo info = ProbeRecording(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_TRUE(info.countedOnDisk);
    EXPECT_EQ(info.frameCount, 5u);
    EXPECT_EQ(info.width, 160);
}

// Each test gets fresh media and cache folders. The cache root is a subfolder that does not exist
// yet, so the cache must create it, and the permission check runs on that folder.
class ThumbnailCacheTest : public ::testing::Test {
protected:
    TempDir media, cacheRoot;
    ThumbnailCache cache{cacheRoot.File("orvx/thumbnails")};

    // Finds the item through a real scan, so it carries the fields the scanner fills in, such as
    // the modification time that changes the cache entry below. When the path is missing it
    // records a failure and returns an empty item.
    MediaItem ItemFor(const std::string& path) {
        for (const MediaItem& item : ScanFolders({media.path().string()}).items) {
            if (item.path == path)
                return item;
        }
        ADD_FAILURE() << path << " not listed";
        return {};
    }
};

TEST_F(ThumbnailCacheTest, StoresOnceAndServesTheSameThumbnailAfterwards) {
    const std::string path = test::WriteRecording(media.path(), "r.avi", 320, 240, 16);
    const MediaItem item = ItemFor(path);
    Thumbnail cold = CachedThumbnail(cache, item);
    ASSERT_FALSE(cold.image.isNull());
    const std::string entry = cache.EntryPath(item);
    ASSERT_TRUE(std::filesystem::exists(entry));
    // The cache folder must be readable, writable and searchable by its owner only.
    EXPECT_EQ(std::filesystem::status(cache.Folder()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);

    Thumbnail warm;
    ASSERT_TRUE(cache.Load(item, &warm));
    EXPECT_EQ(warm.image.size(), cold.image.size());
    // 16 frames give 1000 ms, the same 16 fps as in the probe test.
    EXPECT_EQ(warm.durationMs, 1000);
    EXPECT_EQ(warm.frameCount, 16u);
    EXPECT_EQ(warm.width, 320);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cache.Folder()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ThumbnailCacheTest, AChangedFileGetsANewEntryAndADamagedEntryIsMadeAgain) {
    const std::string path = test::WriteJpegStill(media.path(), "a.jpg", 640, 480, 1);
    const MediaItem first = ItemFor(path);
    CachedThumbnail(cache, first);
    // The file is rewritten at a different size and given a new modification time, so the item
    // maps to a new entry and the old entry is not served.
    test::WriteJpegStill(media.path(), "a.jpg", 320, 240, 2);
    test::SetModifiedTime(path, 12345);
    const MediaItem second = ItemFor(path);
    EXPECT_NE(cache.EntryPath(first), cache.EntryPath(second));
    Thumbnail thumbnail;
    EXPECT_FALSE(cache.Load(second, &thumbnail));
    EXPECT_EQ(CachedThumbnail(cache, second).width, 320);

    // The entry is overwritten with a header followed by junk. Load rejects it, CachedThumbnail
    // rebuilds it from the media, and only then does Load succeed.
    test::WriteText(cache.EntryPath(second), "ORVXTHM1 torn");
    EXPECT_FALSE(cache.Load(second, &thumbnail));
    EXPECT_EQ(CachedThumbnail(cache, second).width, 320);
    EXPECT_TRUE(cache.Load(second, &thumbnail));
}

TEST_F(ThumbnailCacheTest, APictureThatCannotBeDecodedIsNotCached) {
    const std::string path = media.File("t.jpg");
    test::WriteText(path, "not a picture");
    const MediaItem item = ItemFor(path);
    EXPECT_TRUE(CachedThumbnail(cache, item).image.isNull());
    // A failed decode writes no entry, so the failure is not served from the cache.
    EXPECT_FALSE(std::filesystem::exists(cache.EntryPath(item)));
}

// The folder holds 12 stills, one recording and two bad files, 15 items in all. Three workers
// share the callback, so it takes a lock. The set having the same size as the multiset shows that
// no index was delivered twice.
TEST(ThumbnailLoader, DeliversEveryItemOnceBadOnesIncluded) {
    TempDir media, cacheRoot;
    for (int i = 0; i < 12; ++i) {
        test::WriteJpegStill(media.path(), PictureName(i), 320, 240, static_cast<uint8_t>(i));
    }
    test::WriteRecording(media.path(), "r.avi", 160, 120, 3);
    test::WriteText(media.File("bad.jpg"), "nope");
    test::WriteText(media.File("bad.avi"), "nope");
    const ScanResult scan = ScanFolders({media.path().string()});
    ASSERT_EQ(scan.items.size(), 15u);

    std::mutex lock;
    std::multiset<size_t> seen;
    int failures = 0;
    {
        ThumbnailLoader loader(
            ThumbnailCache(cacheRoot.path().string()),
            [&](size_t index, Thumbnail thumbnail) {
                std::lock_guard guard(lock);
                seen.insert(index);
                failures += thumbnail.image.isNull() ? 1 : 0;
            },
            3);
        loader.Start(scan.items);
        // Asking for an item while the work is under way must not make it delivered twice.
        loader.Prefer(14);
        // Polls until every item is counted. The loader is destroyed when the block ends, before
        // the results are checked.
        while (loader.Done() < scan.items.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(seen.size(), 15u);
    EXPECT_EQ(std::set<size_t>(seen.begin(), seen.end()).size(), 15u);
    // Exactly bad.jpg and bad.avi fail, and they are still delivered, with a null image.
    EXPECT_EQ(failures, 2);
}

TEST(ThumbnailLoader, TakesWhatThePageAsksForBeforeTheRest) {
    TempDir media;
    for (int i = 0; i < 30; ++i)
        test::WriteJpegStill(media.path(), PictureName(i), 320, 240, 1);
    const std::vector<MediaItem> items = ScanFolders({media.path().string()}).items;
    std::mutex lock;
    std::vector<size_t> order;
    std::promise<void> wishesMade;
    std::shared_future<void> wishes = wishesMade.get_future().share();
    // The one worker holds on to its first item, if it has one, until the wishes are made.
    ThumbnailLoader loader(
        ThumbnailCache(""),
        [&](size_t index, Thumbnail) {
            wishes.wait();
            std::lock_guard guard(lock);
            order.push_back(index);
        },
        1);
    loader.Prefer(29);  // before the start: nothing is known yet, so it is ignored
    loader.Start(items);
    loader.Prefer(25);
    loader.Prefer(20);  // the newest wish first
    wishesMade.set_value();
    while (loader.Done() < items.size())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(order.size(), 30u);
    // The worker may or may not have taken item 0 before the wishes; either way they come next.
    std::vector<size_t> first(order.begin(), order.begin() + 3);
    // Removes item 0 wherever it falls, leaving the two wished-for items in the order they were
    // served.
    std::erase(first, 0u);
    EXPECT_EQ(first, (std::vector<size_t>{20, 25}));
}

// Calls made after Stop returns are counted as late; there must be none, even though work was left
// over.
TEST(ThumbnailLoader, StopReturnsWithWorkLeftAndCallsNothingAfterwards) {
    TempDir media;
    for (int i = 0; i < 40; ++i)
        test::WriteJpegStill(media.path(), PictureName(i), 640, 480, 1);
    std::atomic<bool> stopped{false};
    std::atomic<int> lateCalls{0};
    ThumbnailLoader loader(
        ThumbnailCache(""),
        [&](size_t, Thumbnail) {
            if (stopped)
                ++lateCalls;
        },
        2);
    loader.Start(ScanFolders({media.path().string()}).items);
    loader.Stop();
    stopped = true;
    EXPECT_EQ(lateCalls, 0);
    EXPECT_LE(loader.Done(), 40u);
}

TEST(Sidecar, KeepsANoteInBothLanguagesAndUnknownFields) {
    TempDir folder;
    const std::string media = test::WriteJpegStill(folder.path(), "a.jpg", 64, 48, 1);
    // When there is no notes file the state is Missing, which is kept apart from Damaged.
    EXPECT_EQ(ReadSidecar(media).state, SidecarState::Missing);
    test::WriteText(SidecarPathFor(media), R"({"version":1,"future":{"x":[1,2]},"note":"old"})");
    Sidecar notes;
    // Chinese text, a dash, a newline and escaped quotes together check that the round trip
    // through JSON keeps every character.
    notes.note = "管道接头处有裂纹 — crack at the joint\nsecond line \"quoted\"";
    notes.markedFile = "a-marked.jpg";
    notes.originalSha256 = std::string(64, 'a');
    const SidecarWrite write = WriteSidecar(media, notes);
    ASSERT_TRUE(write.ok) << write.error;
    EXPECT_TRUE(write.keptDamaged.empty());
    const SidecarRead read = ReadSidecar(media);
    ASSERT_EQ(read.state, SidecarState::Read) << read.error;
    EXPECT_EQ(read.data.note, notes.note);
    EXPECT_EQ(read.data.markedFile, "a-marked.jpg");
    EXPECT_EQ(read.data.originalSha256, notes.originalSha256);
    const std::string text = test::ReadText(SidecarPathFor(media));
    // The "future" field, unknown to this code, survives a rewrite.
    EXPECT_NE(text.find("\"future\""), std::string::npos);
    EXPECT_NE(text.find("管道接头处有裂纹"), std::string::npos);  // readable UTF-8, not \u escapes
}

TEST(Sidecar, StatusAndLocationReadAsNoneWhenHandEditedIntoNonsense) {
    struct Case {
        const char* name;
        const char* json;
        ItemStatus status;
        const char* location;
    };
    // Status words are matched exactly: "OK" and unknown words read as None. A value that is not
    // text reads as None or empty, yet the file still counts as Read.
    const std::vector<Case> cases{
        {"each status", R"({"version":1,"status":"defect","location":"elbow 3"})",
         ItemStatus::Defect, "elbow 3"},
        {"monitor", R"({"version":1,"status":"monitor"})", ItemStatus::Monitor, ""},
        {"an unknown word", R"({"version":1,"status":"broken!","location":"x"})", ItemStatus::None,
         "x"},
        {"another case", R"({"version":1,"status":"OK"})", ItemStatus::None, ""},
        {"not text", R"({"version":1,"status":3,"location":{"a":1}})", ItemStatus::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string media = test::WriteJpegStill(folder.path(), "a.jpg", 64, 48, 1);
        test::WriteText(SidecarPathFor(media), c.json);
        const SidecarRead read = ReadSidecar(media);
        ASSERT_EQ(read.state, SidecarState::Read) << read.error;
        EXPECT_EQ(read.data.status, c.status);
        EXPECT_EQ(read.data.location, c.location);
        // Writing a note keeps the file and a value the user has not replaced.
        Sidecar notes = read.data;
        notes.note = "new note";
        // Writing back the data that was read keeps the status and location as they were read,
        // None included.
        const SidecarWrite write = WriteSidecar(media, notes);
        ASSERT_TRUE(write.ok) << write.error;
        EXPECT_TRUE(write.keptDamaged.empty());
        const SidecarRead again = ReadSidecar(media);
        EXPECT_EQ(again.data.status, c.status);
        EXPECT_EQ(again.data.location, c.location);
        EXPECT_EQ(again.data.note, "new note");
        // Setting a status replaces whatever was there.
        notes.status = ItemStatus::Ok;
        ASSERT_TRUE(WriteSidecar(media, notes).ok);
        EXPECT_EQ(ReadSidecar(media).data.status, ItemStatus::Ok);
    }
}

TEST(Sidecar, ADamagedNotesFileIsReportedKeptAsideAndTheMediaStays) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string errorPart;
    };
    // Each case is either JSON that does not parse or a field of the wrong type. Each is reported
    // as Damaged, with the notes file's path in the error.
    const std::vector<Case> cases{
        {"cut short", R"({"note": "half)", "cannot read notes"},
        {"not an object", "[1,2,3]", "not a JSON object"},
        {"note is a number", R"({"note": 5})", "\"note\" is not text"},
        {"binary", std::string("\x00\xff\xfe", 3), "cannot read notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string media = test::WriteJpegStill(folder.path(), "a.jpg", 64, 48, 1);
        test::WriteText(SidecarPathFor(media), c.bytes);
        const SidecarRead read = ReadSidecar(media);
        EXPECT_EQ(read.state, SidecarState::Damaged);
        EXPECT_NE(read.error.find(c.errorPart), std::string::npos) << read.error;
        EXPECT_NE(read.error.find(SidecarPathFor(media)), std::string::npos) << read.error;
        // The damaged notes file does not stop the media from being listed, and the notes file is
        // not listed itself.
        EXPECT_EQ(ScanFolders({folder.path().string()}).items.size(), 1u);

        Sidecar notes;
        notes.note = "new";
        const SidecarWrite write = WriteSidecar(media, notes);
        ASSERT_TRUE(write.ok) << write.error;
        // Before the new notes are written, the damaged file is moved aside under a ".damaged"
        // name with its bytes unchanged.
        EXPECT_EQ(write.keptDamaged, SidecarPathFor(media) + ".damaged");
        EXPECT_EQ(test::ReadText(write.keptDamaged), c.bytes);
        EXPECT_EQ(ReadSidecar(media).data.note, "new");
    }
}

TEST(Sidecar, ANotesFileThatCannotBeReadIsKeptAsideNotReplaced) {
    TempDir folder;
    const std::string media = test::WriteJpegStill(folder.path(), "a.jpg", 64, 48, 1);
    // A folder where the notes file should be: it exists, but no bytes can be read from it.
    std::filesystem::create_directory(SidecarPathFor(media));
    const SidecarRead read = ReadSidecar(media);
    EXPECT_EQ(read.state, SidecarState::Damaged);
    EXPECT_NE(read.error.find("Is a directory"), std::string::npos) << read.error;
    Sidecar notes;
    notes.note = "new";
    const SidecarWrite write = WriteSidecar(media, notes);
    ASSERT_TRUE(write.ok) << write.error;
    EXPECT_EQ(write.keptDamaged, SidecarPathFor(media) + ".damaged");
    EXPECT_TRUE(std::filesystem::is_directory(write.keptDamaged));
    EXPECT_EQ(ReadSidecar(media).data.note, "new");
}

TEST(Sidecar, AFullDiskLeavesTheOldNotesAndSaysWhy) {
    TempDir folder;
    const std::string media = test::WriteJpegStill(folder.path(), "a.jpg", 64, 48, 1);
    Sidecar notes;
    notes.note = "first";
    ASSERT_TRUE(WriteSidecar(media, notes).ok);
    const std::string before = test::ReadText(SidecarPathFor(media));
    FileWriteCalls calls = SystemFileWriteCalls();
    // The first write succeeded, so here the failing write must leave the earlier notes file
    // exactly as it was.
    calls.write = test::FullDiskWrite;
    notes.note = "second";
    const SidecarWrite write = WriteSidecar(media, notes, calls);
    EXPECT_FALSE(write.ok);
    EXPECT_EQ(write.error, "cannot write " + SidecarPathFor(media) + ": No space left on device");
    EXPECT_EQ(test::ReadText(SidecarPathFor(media)), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              2);  // the picture and its notes, no temporary file
}

// The trash keeps files in "files" and records where each came from in "info".
TEST(Trash, MovesFilesWhereAFileManagerCanRestoreThem) {
    TempDir folder;
    const std::string trash = folder.File("data/Trash");
    std::filesystem::create_directory(folder.path() / "pics 1");
    const std::string first = test::WriteJpegStill(folder.File("pics 1"), "a b%.jpg", 32, 32, 1);
    const TrashResult moved = MoveToTrash(first, trash);
    ASSERT_TRUE(moved.ok) << moved.error;
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(moved.trashedPath, trash + "/files/a b%.jpg");
    const std::string info = test::ReadText(trash + "/info/a b%.jpg.trashinfo");
    // Compares only the text before DeletionDate, because the date changes from run to run.
    EXPECT_EQ(info.substr(0, info.find("DeletionDate=")),
              "[Trash Info]\nPath=" + TrashInfoPathValue(folder.File("pics 1/a b%.jpg")) + "\n");
    // The stored path is percent-encoded, so a space becomes %20 and a % becomes %25.
    EXPECT_NE(TrashInfoPathValue(first).find("pics%201/a%20b%25.jpg"), std::string::npos);
    EXPECT_NE(info.find("DeletionDate=20"), std::string::npos);

    // A second file of the same name does not replace the first one in the trash.
    const std::string second = test::WriteJpegStill(folder.File("pics 1"), "a b%.jpg", 32, 32, 2);
    const TrashResult again = MoveToTrash(second, trash);
    ASSERT_TRUE(again.ok) << again.error;
    // A clash in the trash is resolved by adding ".2" before the extension, leaving the first file
    // in place.
    EXPECT_EQ(again.trashedPath, trash + "/files/a b%.2.jpg");
    EXPECT_TRUE(std::filesystem::exists(trash + "/info/a b%.2.jpg.trashinfo"));
    EXPECT_TRUE(std::filesystem::exists(trash + "/files/a b%.jpg"));

    const TrashResult missing = MoveToTrash(folder.File("gone.jpg"), trash);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "cannot move " + folder.File("gone.jpg") +
                                 " to the trash: No such file or directory");
    // A relative path is refused.
    EXPECT_FALSE(MoveToTrash("relative.jpg", trash).ok);
}

TEST(Sha256, MatchesTheStandardVectorsAndHashesFiles) {
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    TempDir folder;
    std::string big(200'000, 'x');
    test::WriteText(folder.File("big"), big);
    std::string error;
    // 200,000 bytes span many SHA-256 blocks, so the file's digest must match the one computed in
    // memory.
    EXPECT_EQ(Sha256OfFile(folder.File("big"), &error), Sha256Hex(big));
    EXPECT_EQ(Sha256OfFile(folder.File("missing"), &error), "");
    // A missing file gives an empty digest, with the reason in the error.
    EXPECT_EQ(error, "cannot read " + folder.File("missing") + ": No such file or directory");
}

}  // namespace
}  // namespace orvx::gallery
