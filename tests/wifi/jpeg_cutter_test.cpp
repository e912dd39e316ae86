// The JPEG cutter against a table of byte streams, each fed whole, byte by byte and split at
// every position: the pictures it hands off never depend on how the bytes arrive.
#include "wifi/jpeg_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exif_picture.h"
#include "media/jpeg_markers.h"

namespace orvx {
namespace {

using testing::EncodedPicture;
using testing::PictureWithExifThumbnail;
using testing::U16Be;

// The JPEG start-of-image and end-of-image markers used to build the test streams.
const std::string kStart = "\xFF\xD8";
const std::string kEnd = "\xFF\xD9";

struct Delivered {
    std::vector<std::string> frames;
    std::vector<size_t> deliveredInCall;  // index of the Feed call that delivered each frame
};

// Each block goes to one Feed call on the same cutter, so state carries over between blocks. The
// callback copies each frame into a string and returns true to keep cutting.
Delivered FeedBlocks(const std::vector<std::string>& blocks, JpegCutter& cutter) {
    Delivered out;
    for (size_t call = 0; call < blocks.size(); ++call) {
        cutter.Feed(reinterpret_cast<const uint8_t*>(blocks[call].data()), blocks[call].size(),
                    [&](const uint8_t* data, size_t length) {
                        out.frames.emplace_back(reinterpret_cast<const char*>(data), length);
                        out.deliveredInCall.push_back(call);
                        return true;
                    });
    }
    return out;
}

// A fresh cutter for each feeding, so the three feedings of a case never share state.
Delivered FeedBlocks(const std::vector<std::string>& blocks) {
    JpegCutter cutter;
    return FeedBlocks(blocks, cutter);
}

// The whole stream as one string, which the test re-cuts byte by byte and at every split point.
std::string Joined(const std::vector<std::string>& blocks) {
    std::string all;
    for (const auto& block : blocks)
        all += block;
    return all;
}

// blocks are the pieces fed in order; frames are the pictures expected from them, in order.
struct CutterCase {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> frames;
};

std::vector<CutterCase> Cases() {
    const std::string a = kStart + "\x01\x02picture-a" + kEnd;
    // Each of these three pictures holds bytes that could be mistaken for a marker.
    const std::string b = kStart + "\xFF\x00stuffed\xFF\xFF" + kEnd;  // fill byte before end
    const std::string c = kStart + "\xFF\xD8nested start" + kEnd;
    return {
        {"one picture in one block", {a}, {a}},
        {"several pictures in one block", {a + b + a}, {a, b, a}},
        {"headers between pictures are dropped",
         {"--boundary\r\nContent-Type: image/jpeg\r\n\r\n" + a + "\r\n--boundary\r\n\r\n" + b},
         {a, b}},
        {"start marker split across blocks",
         {"xx\xFF",
          "\xD8"
          "body" +
              kEnd},
         {kStart + "body" + kEnd}},
        {"end marker split across blocks",
         {kStart + "body\xFF", "\xD9tail"},
         {kStart + "body" + kEnd}},
        {"fill byte before the end marker belongs to the picture", {b}, {b}},
        {"end marker before the start marker is passed over", {kEnd + "junk" + a}, {a}},
        {"only an end marker before an unfinished picture",
         {kEnd + "junk" + kStart + "first half", " second half" + kEnd},
         {kStart + "first half second half" + kEnd}},
        {"junk with lone 0xFF and end markers between pictures",
         {a +
              "\xFF"
              "\x00"
              "\xFF\xFF" +
              kEnd + "\xFF",
          "z" + b},
         {a, b}},
        {"a start marker inside a picture does not restart it", {c}, {c}},
        {"0xFF 0xFF 0xD8 starts at the second 0xFF", {"\xFF" + a}, {a}},
        {"no end marker yet hands off nothing", {kStart + "waiting"}, {}},
        {"no marker at all hands off nothing", {"plain text without markers"}, {}},
        {"empty blocks change nothing", {"", a, "", ""}, {a}},
    };
}

// Pictures whose header holds an end marker before the picture's own: the segments are
// stepped over by their lengths.
std::vector<CutterCase> SegmentCases() {
    // The thumbnail's end marker comes before the picture's own, so cutting at the first end
    // marker would split the picture.
    const std::string exif = PictureWithExifThumbnail(48, 32, 1);
    const std::string plain = EncodedPicture(32, 24, 2);
    // A comment segment of length 8: two length bytes plus six payload bytes "x FF D9 y FF D9",
    // holding two end markers. Then a scan header of length 2, scan data, and the real end marker.
    const std::string comment = kStart + "\xFF\xFE" + U16Be(2 + 6) + "x\xFF\xD9y\xFF\xD9" +
                                "\xFF\xDA" + U16Be(2) + "scan" + kEnd;
    // FF FF fill comes before an FF E0 segment of length 4, whose two payload bytes are an end
    // marker that must be stepped over.
    const std::string fill =
        kStart + "\xFF\xFF\xFF\xE0" + U16Be(4) + "\xFF\xD9" + "\xFF\xDA" + U16Be(2) + "data" + kEnd;
    // The FF E0 segment of length 4 covers "ab". The end marker then sits where the next segment
    // would begin, so the picture ends there.
    const std::string headerOnly = kStart + "\xFF\xE0" + U16Be(4) + "ab" + kEnd;
    // A length of 1 cannot be: the plain rule cuts at the first end marker.
    const std::string broken = kStart + "\xFF\xE1" + U16Be(1) + "thumb" + kEnd;
    // These cases are appended to the plain table and run through the same three feedings.
    return {
        {"a picture carrying an EXIF thumbnail is handed off whole", {exif}, {exif}},
        {"EXIF pictures between plain ones and multipart headers",
         {"--b\r\n\r\n" + exif + "\r\n--b\r\n\r\n" + plain + "\r\n--b\r\n\r\n" + exif},
         {exif, plain, exif}},
        {"an end marker inside a comment segment", {comment}, {comment}},
        {"fill bytes before a marker", {fill}, {fill}},
        {"an end marker where a segment should begin ends the picture",
         {headerOnly + plain},
         {headerOnly, plain}},
        {"an implausible length falls back to the first end marker",
         {broken + "rest" + kEnd},
         {broken}},
    };
}

TEST(JpegCutter, HandsOffExactlyThePicturesOfEachStreamHoweverTheBytesArrive) {
    std::vector<CutterCase> cases = Cases();
    for (CutterCase& segmentCase : SegmentCases())
        cases.push_back(std::move(segmentCase));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // First feeding: the blocks as the table gives them.
        EXPECT_EQ(FeedBlocks(testCase.blocks).frames, testCase.frames) << "blocks as given";

        const std::string all = Joined(testCase.blocks);
        std::vector<std::string> single;
        // Second feeding: one block per byte, so every marker arrives split.
        for (const char byte : all)
            single.emplace_back(1, byte);
        const Delivered byByte = FeedBlocks(single);
        EXPECT_EQ(byByte.frames, testCase.frames) << "single-byte blocks";
        // Each picture is delivered in the call that brings its last byte (its 0xD9).
        size_t searchFrom = 0;
        for (size_t i = 0; i < byByte.frames.size(); ++i) {
            const size_t at = all.find(byByte.frames[i], searchFrom);
            ASSERT_NE(at, std::string::npos);
            // Byte k arrives in call k, so the call index must equal the position of the frame's
            // last byte. A 15-byte frame at offset 0 is delivered in call 14.
            EXPECT_EQ(byByte.deliveredInCall[i], at + byByte.frames[i].size() - 1);
            // Searching on from the previous frame's end matches repeated identical frames, such
            // as a twice, to their own positions.
            searchFrom = at + byByte.frames[i].size();
        }

        // Third feeding: two blocks split at every position. Splits at 0 and at the full length
        // give an empty block, which must change nothing.
        for (size_t split = 0; split <= all.size(); ++split) {
            EXPECT_EQ(FeedBlocks({all.substr(0, split), all.substr(split)}).frames, testCase.frames)
                << "split at " << split;
        }
    }
}

TEST(JpegCutter, ExifTestPictureIsARealPictureWithAThumbnailInside) {
    const std::string exif = PictureWithExifThumbnail(48, 32, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(exif.data());
    // The first end marker lies before the last two bytes, so it belongs to the thumbnail.
    EXPECT_LT(exif.find(kEnd), exif.size() - 2) << "the thumbnail's end marker comes first";
    // The size read must be the outer picture's 48x32, not the 16x12 thumbnail's.
    const auto size = ReadJpegFrameSize(bytes, exif.size());
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, (JpegFrameSize{48, 32}))
        << "the picture's own frame header, not the thumbnail's";
}

TEST(JpegCutter, KeepsAnUnfinishedPictureUntilItsEndArrives) {
    JpegCutter cutter;
    const Delivered first = FeedBlocks({"junk" + kStart + "part one"}, cutter);
    EXPECT_TRUE(first.frames.empty());
    EXPECT_TRUE(cutter.InsideFrame());
    // 10 bytes kept: the 2-byte start marker and "part one"; the leading junk is already
    // discarded.
    EXPECT_EQ(cutter.BufferedBytes(), kStart.size() + 8);  // the junk is gone, the picture kept
    const Delivered second = FeedBlocks({" and two" + kEnd + kStart}, cutter);
    ASSERT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(second.frames[0], kStart + "part one and two" + kEnd);
    // The trailing start marker in the second block has begun a new, unfinished picture.
    EXPECT_TRUE(cutter.InsideFrame());  // the next picture has begun
}

TEST(JpegCutter, StopsCuttingWhenTheReceiverSaysSo) {
    JpegCutter cutter;
    const std::string a = kStart + "a" + kEnd;
    int calls = 0;
    const std::string block = a + a + a;
    const bool goOn = cutter.Feed(reinterpret_cast<const uint8_t*>(block.data()), block.size(),
                                  [&](const uint8_t*, size_t) { return ++calls < 2; });
    EXPECT_FALSE(goOn);
    EXPECT_EQ(calls, 2);
}

TEST(JpegCutter, DropsAPictureThatOutgrowsTheCapAndFindsTheNextOne) {
    // A cap of 1000 bytes, which the 1502-byte unfinished picture below exceeds.
    JpegCutter cutter(1000);
    const std::string good = kStart + "good" + kEnd;
    const std::string endless = kStart + std::string(1500, 'x');
    const Delivered out = FeedBlocks({endless, std::string(100, 'y') + kEnd + "\xFF",
                                      "\xD8"
                                      "next" +
                                          kEnd},
                                     cutter);
    // The end marker of the dropped picture is passed over; the next start marker is found even
    // though its 0xFF arrived in the block that went over the cap.
    EXPECT_EQ(out.frames, std::vector<std::string>{kStart + "next" + kEnd});
    // Exactly the bytes of the unfinished picture are counted as dropped.
    EXPECT_EQ(cutter.DroppedBytes(), endless.size());
    // At most one byte stays buffered: the trailing 0xFF that may begin a start marker.
    EXPECT_LE(cutter.BufferedBytes(), 1u);
    // After the drop the same cutter cuts a normal picture again.
    EXPECT_EQ(FeedBlocks({good}, cutter).frames, std::vector<std::string>{good});
}

TEST(JpegCutter, BoundsTheBufferAtThirtyTwoMebibytesByDefault) {
    JpegCutter cutter;
    // 33 blocks of 1 MiB each give 33 MiB after the start marker, more than 32 MiB.
    const std::string block = std::string(1 << 20, 'x');
    FeedBlocks({kStart}, cutter);
    for (int i = 0; i < 33; ++i) {
        FeedBlocks({block}, cutter);
        // Between checks the buffer may run at most one block past the cap.
        ASSERT_LE(cutter.BufferedBytes(), JpegCutter::kMaxBufferedBytes + block.size());
    }
    EXPECT_GT(cutter.DroppedBytes(), 0u);
    // After dropping the oversized picture the cutter is back outside any picture.
    EXPECT_FALSE(cutter.InsideFrame());
    const std::string next = kStart + "after" + kEnd;
    // The same cutter still finds and hands off the next whole picture.
    EXPECT_EQ(FeedBlocks({next}, cutter).frames, std::vector<std::string>{next});
}

}  // namespace
}  // namespace orvx
