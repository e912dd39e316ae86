// The JPEG cutter against a table of byte streams, each fed whole, byte by byte and split at
// every position: the pictures it hands off never depend on how the bytes arrive.
#include "wifi/jpeg_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvx {
namespace {

const std::string kStart = "\xFF\xD8";
const std::string kEnd = "\xFF\xD9";

struct Delivered {
    std::vector<std::string> frames;
    std::vector<size_t> deliveredInCall;  // index of the Feed call that delivered each frame
};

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

Delivered FeedBlocks(const std::vector<std::string>& blocks) {
    JpegCutter cutter;
    return FeedBlocks(blocks, cutter);
}

std::string Joined(const std::vector<std::string>& blocks) {
    std::string all;
    for (const auto& block : blocks)
        all += block;
    return all;
}

struct CutterCase {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<std::string> frames;
};

std::vector<CutterCase> Cases() {
    const std::string a = kStart + "\x01\x02picture-a" + kEnd;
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

TEST(JpegCutter, HandsOffExactlyThePicturesOfEachStreamHoweverTheBytesArrive) {
    for (const auto& testCase : Cases()) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(FeedBlocks(testCase.blocks).frames, testCase.frames) << "blocks as given";

        const std::string all = Joined(testCase.blocks);
        std::vector<std::string> single;
        for (const char byte : all)
            single.emplace_back(1, byte);
        const Delivered byByte = FeedBlocks(single);
        EXPECT_EQ(byByte.frames, testCase.frames) << "single-byte blocks";
        // Each picture is delivered in the call that brings its last byte (its 0xD9).
        size_t searchFrom = 0;
        for (size_t i = 0; i < byByte.frames.size(); ++i) {
            const size_t at = all.find(byByte.frames[i], searchFrom);
            ASSERT_NE(at, std::string::npos);
            EXPECT_EQ(byByte.deliveredInCall[i], at + byByte.frames[i].size() - 1);
            searchFrom = at + byByte.frames[i].size();
        }

        for (size_t split = 0; split <= all.size(); ++split) {
            EXPECT_EQ(FeedBlocks({all.substr(0, split), all.substr(split)}).frames, testCase.frames)
                << "split at " << split;
        }
    }
}

TEST(JpegCutter, KeepsAnUnfinishedPictureUntilItsEndArrives) {
    JpegCutter cutter;
    const Delivered first = FeedBlocks({"junk" + kStart + "part one"}, cutter);
    EXPECT_TRUE(first.frames.empty());
    EXPECT_TRUE(cutter.InsideFrame());
    EXPECT_EQ(cutter.BufferedBytes(), kStart.size() + 8);  // the junk is gone, the picture kept
    const Delivered second = FeedBlocks({" and two" + kEnd + kStart}, cutter);
    ASSERT_EQ(second.frames.size(), 1u);
    EXPECT_EQ(second.frames[0], kStart + "part one and two" + kEnd);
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
    EXPECT_EQ(cutter.DroppedBytes(), endless.size());
    EXPECT_LE(cutter.BufferedBytes(), 1u);
    EXPECT_EQ(FeedBlocks({good}, cutter).frames, std::vector<std::string>{good});
}

TEST(JpegCutter, BoundsTheBufferAtThirtyTwoMebibytesByDefault) {
    JpegCutter cutter;
    const std::string block = std::string(1 << 20, 'x');
    FeedBlocks({kStart}, cutter);
    for (int i = 0; i < 33; ++i) {
        FeedBlocks({block}, cutter);
        ASSERT_LE(cutter.BufferedBytes(), JpegCutter::kMaxBufferedBytes + block.size());
    }
    EXPECT_GT(cutter.DroppedBytes(), 0u);
    EXPECT_FALSE(cutter.InsideFrame());
    const std::string next = kStart + "after" + kEnd;
    EXPECT_EQ(FeedBlocks({next}, cutter).frames, std::vector<std::string>{next});
}

}  // namespace
}  // namespace orvx
