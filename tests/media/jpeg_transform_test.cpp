// Turning JPEG pictures and pixel rows: every turn on sizes that allow a lossless transform and
// sizes that do not, in 4:2:0, 4:2:2 and 4:4:4, each checked against a reference turn of the
// decoded original; the orientation arithmetic; pictures without Huffman tables; bad input.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "media/jpeg_markers.h"
#include "media/jpeg_transform.h"
#include "media/orientation.h"

namespace orvx {
namespace {

// An RGB picture that looks different under each of the eight turns: red grows to the
// right, green downwards, and blue marks the top-left quarter.
std::vector<uint8_t> AsymmetricRgb(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(255 * x / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(255 * y / std::max(1, height - 1));
            p[2] = (x < width / 2 && y < height / 2) ? 220 : 30;
        }
    }
    return rgb;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& rgb, int width, int height,
                            int subsampling) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling,
                          95, TJFLAG_ACCURATEDCT),
              0);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

struct Decoded {
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    int subsampling = -1;
};

Decoded Decode(const std::vector<uint8_t>& jpeg) {
    Decoded decoded;
    tjhandle handle = tjInitDecompress();
    int colorspace = 0;
    if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &decoded.width, &decoded.height,
                            &decoded.subsampling, &colorspace) == 0) {
        decoded.rgb.resize(static_cast<size_t>(decoded.width) * decoded.height * 3);
        if (tjDecompress2(handle, jpeg.data(), jpeg.size(), decoded.rgb.data(), decoded.width, 0,
                          decoded.height, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0) {
            decoded.rgb.clear();
        }
    }
    tjDestroy(handle);
    return decoded;
}

// Mean and largest difference of two pictures of the same size, per colour value.
struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference difference;
    if (a.size() != b.size() || a.empty()) {
        difference.mean = 255;
        difference.largest = 255;
        return difference;
    }
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        total += d;
        difference.largest = std::max(difference.largest, d);
    }
    difference.mean = total / double(a.size());
    return difference;
}

const std::vector<Orientation>& AllOrientations() {
    static const std::vector<Orientation> all = {{90, Mirror::None},     {180, Mirror::None},
                                                 {270, Mirror::None},    {0, Mirror::Horizontal},
                                                 {0, Mirror::Vertical},  {90, Mirror::Horizontal},
                                                 {90, Mirror::Vertical}, {270, Mirror::Horizontal}};
    return all;
}

struct TransformCase {
    const char* name;
    int width;
    int height;
    int subsampling;
    bool wholeMcus;  // every turn is lossless
};

void PrintTo(const TransformCase& c, std::ostream* out) {
    *out << c.name;
}

class JpegTransformTable : public ::testing::TestWithParam<TransformCase> {};

TEST_P(JpegTransformTable, TurnedPictureDecodesAsTheTurnedOriginal) {
    const TransformCase& c = GetParam();
    const std::vector<uint8_t> original =
        Encode(AsymmetricRgb(c.width, c.height), c.width, c.height, c.subsampling);
    const Decoded before = Decode(original);
    ASSERT_FALSE(before.rgb.empty());
    for (const Orientation& orientation : AllOrientations()) {
        SCOPED_TRACE(Describe(orientation));
        const PictureTurn turn = TurnOf(orientation);
        const TurnedJpeg turned = TurnJpeg(original.data(), original.size(), orientation);
        ASSERT_FALSE(turned.failure) << turned.failure->Message();
        const bool expectLossless = IsLosslessTurn(turn, c.width, c.height, c.subsampling);
        if (c.wholeMcus) {
            EXPECT_TRUE(expectLossless);
        }
        EXPECT_EQ(turned.lossless, expectLossless);

        const Decoded after = Decode(turned.bytes);
        ASSERT_FALSE(after.rgb.empty());
        const bool swapped = SwapsSides(turn);
        EXPECT_EQ(after.width, swapped ? c.height : c.width);
        EXPECT_EQ(after.height, swapped ? c.width : c.height);
        EXPECT_EQ(turned.width, after.width);
        EXPECT_EQ(turned.height, after.height);
        // The frame header a recording reads its size from says the same.
        const auto frame = ReadJpegFrameSize(turned.bytes.data(), turned.bytes.size());
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->width, after.width);
        EXPECT_EQ(frame->height, after.height);
        // Chroma that was halved across turns with the picture: 4:2:2 becomes 4:4:0.
        int expectedSubsampling = c.subsampling;
        if (swapped && c.subsampling == TJSAMP_422)
            expectedSubsampling = TJSAMP_440;
        EXPECT_EQ(after.subsampling, expectedSubsampling);

        const TurnedPixels reference = TurnPixels(before.rgb.data(), before.width, before.height,
                                                  static_cast<size_t>(before.width) * 3, 3, turn);
        const Difference difference = Compare(after.rgb, reference.pixels);
        // A lossless turn only reorders the DCT blocks (the IDCT's rounding may differ by a
        // step); a re-encode at quality 100 stays close. A wrong turn differs by far more.
        EXPECT_LT(difference.mean, turned.lossless ? 0.5 : 2.0);
        EXPECT_LE(difference.largest, turned.lossless ? 4 : 40);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, JpegTransformTable,
    ::testing::Values(TransformCase{"WholeMcus420", 64, 48, TJSAMP_420, true},
                      TransformCase{"WholeMcus422", 64, 48, TJSAMP_422, true},
                      TransformCase{"WholeMcus444", 64, 48, TJSAMP_444, true},
                      TransformCase{"PartialMcus420", 72, 40, TJSAMP_420, false},
                      TransformCase{"PartialMcus422", 72, 44, TJSAMP_422, false},
                      TransformCase{"PartialMcus444", 30, 17, TJSAMP_444, false},
                      TransformCase{"Full1080p420", 1920, 1080, TJSAMP_420, false},
                      TransformCase{"Full1080p422", 1920, 1080, TJSAMP_422, true}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return info.param.name; });

TEST(JpegTransform, LosslessTurnIsChosenBySidesTheTurnMoves) {
    // 1080 rows at 4:2:0 end in half an MCU: a turn that moves the bottom edge re-encodes.
    struct Row {
        PictureTurn turn;
        bool lossless;
    };
    for (const Row& row : {Row{PictureTurn::FlipHorizontal, true},
                           Row{PictureTurn::FlipVertical, false}, Row{PictureTurn::Transpose, true},
                           Row{PictureTurn::Transverse, false}, Row{PictureTurn::Rotate90, false},
                           Row{PictureTurn::Rotate180, false}, Row{PictureTurn::Rotate270, true}}) {
        SCOPED_TRACE(static_cast<int>(row.turn));
        EXPECT_EQ(IsLosslessTurn(row.turn, 1920, 1080, TJSAMP_420), row.lossless);
    }
}

TEST(JpegTransform, NoTurnKeepsTheCamerasBytes) {
    const std::vector<uint8_t> original = Encode(AsymmetricRgb(40, 30), 40, 30, TJSAMP_420);
    // Upright keeps every byte; a turn (here a mirror, which keeps the size) does not.
    for (const Orientation& identity : {Orientation{}, Orientation{180, Mirror::Vertical}}) {
        SCOPED_TRACE(Describe(identity));
        const TurnedJpeg turned = TurnJpeg(original.data(), original.size(), identity);
        ASSERT_FALSE(turned.failure);
        EXPECT_EQ(turned.bytes == original, identity.IsIdentity());
    }
}

// Cut the DHT segments out of a picture encoded with the standard tables, as MJPEG cameras
// send their frames.
std::vector<uint8_t> WithoutHuffmanTables(const std::vector<uint8_t>& jpeg) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = (size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] != 0xC4)
            out.insert(out.end(), jpeg.begin() + at, jpeg.begin() + at + 2 + length);
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + at, jpeg.end());
    return out;
}

TEST(JpegTransform, CameraFramesWithoutHuffmanTablesAreTurned) {
    const std::vector<uint8_t> full = Encode(AsymmetricRgb(64, 48), 64, 48, TJSAMP_422);
    const std::vector<uint8_t> mjpeg = WithoutHuffmanTables(full);
    ASSERT_LT(mjpeg.size(), full.size());
    const Decoded before = Decode(full);
    for (const Orientation& orientation :
         {Orientation{90, Mirror::None}, Orientation{0, Mirror::Horizontal}}) {
        SCOPED_TRACE(Describe(orientation));
        const TurnedJpeg turned = TurnJpeg(mjpeg.data(), mjpeg.size(), orientation);
        ASSERT_FALSE(turned.failure) << turned.failure->Message();
        const Decoded after = Decode(turned.bytes);
        const TurnedPixels reference =
            TurnPixels(before.rgb.data(), 64, 48, 64 * 3, 3, TurnOf(orientation));
        EXPECT_LT(Compare(after.rgb, reference.pixels).mean, 0.5);
    }
}

// The segments a camera adds (EXIF with the time taken, a comment) survive a lossless turn and
// a re-encode alike: the gallery reads the time from them.
TEST(JpegTransform, KeepsTheCamerasExifAndCommentEitherWay) {
    const std::vector<uint8_t> exif = {0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0,
                                       0,    'M',  'M',  0,    42,  0,   0,   0,   8};
    const std::vector<uint8_t> comment = {0xFF, 0xFE, 0x00, 0x07, 'p', 'i', 'p', 'e', '4'};
    for (const auto& [width, height, lossless] :
         {std::tuple{64, 48, true}, std::tuple{72, 40, false}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<uint8_t> picture =
            Encode(AsymmetricRgb(width, height), width, height, TJSAMP_420);
        // After the encoder's JFIF APP0, as cameras put them.
        const size_t afterApp0 = 4 + ((size_t(picture[4]) << 8) | picture[5]);
        picture.insert(picture.begin() + afterApp0, comment.begin(), comment.end());
        picture.insert(picture.begin() + afterApp0, exif.begin(), exif.end());
        const TurnedJpeg turned = TurnJpeg(picture.data(), picture.size(), PictureTurn::Rotate90);
        ASSERT_FALSE(turned.failure) << turned.failure->Message();
        EXPECT_EQ(turned.lossless, lossless);
        for (const std::vector<uint8_t>* segment : {&exif, &comment}) {
            EXPECT_NE(std::search(turned.bytes.begin(), turned.bytes.end(), segment->begin(),
                                  segment->end()),
                      turned.bytes.end());
        }
        EXPECT_FALSE(Decode(turned.bytes).rgb.empty());
    }
}

TEST(JpegTransform, BadInputFailsWithItsCause) {
    const std::vector<uint8_t> original = Encode(AsymmetricRgb(64, 48), 64, 48, TJSAMP_420);
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Row> rows = {
        {"no bytes", {}},
        {"not a JPEG", std::vector<uint8_t>(200, 0x42)},
        {"header cut short", std::vector<uint8_t>(original.begin(), original.begin() + 40)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TurnedJpeg turned =
            TurnJpeg(row.bytes.data(), row.bytes.size(), PictureTurn::Rotate90);
        ASSERT_TRUE(turned.failure.has_value());
        EXPECT_EQ(turned.failure->Message().rfind("cannot turn a JPEG picture: ", 0), 0u)
            << turned.failure->Message();
        EXPECT_TRUE(turned.bytes.empty());
    }
}

TEST(JpegTransform, PictureCutShortInItsDataIsTurnedToTheTurnedSize) {
    const std::vector<uint8_t> original = Encode(AsymmetricRgb(64, 48), 64, 48, TJSAMP_420);
    const std::vector<uint8_t> cut(original.begin(), original.begin() + original.size() * 2 / 3);
    for (const Orientation& orientation : AllOrientations()) {
        SCOPED_TRACE(Describe(orientation));
        const TurnedJpeg turned = TurnJpeg(cut.data(), cut.size(), orientation);
        ASSERT_FALSE(turned.failure) << turned.failure->Message();
        const auto frame = ReadJpegFrameSize(turned.bytes.data(), turned.bytes.size());
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(frame->width, SwapsSides(TurnOf(orientation)) ? 48 : 64);
    }
}

TEST(TurnPixels, EachTurnPutsTheCornersWhereTheUserSeesThem) {
    // A 3 x 2 picture: a b c / d e f.
    const std::vector<uint8_t> picture = {'a', 'b', 'c', 'd', 'e', 'f'};
    struct Row {
        Orientation orientation;
        const char* expected;
        int width;
    };
    for (const Row& row :
         {Row{{0, Mirror::None}, "abcdef", 3}, Row{{90, Mirror::None}, "daebfc", 2},
          Row{{180, Mirror::None}, "fedcba", 3}, Row{{270, Mirror::None}, "cfbead", 2},
          Row{{0, Mirror::Horizontal}, "cbafed", 3}, Row{{0, Mirror::Vertical}, "defabc", 3},
          Row{{90, Mirror::Horizontal}, "adbecf", 2}, Row{{90, Mirror::Vertical}, "fcebda", 2},
          Row{{270, Mirror::Horizontal}, "fcebda", 2}}) {
        SCOPED_TRACE(Describe(row.orientation));
        const TurnedPixels turned = TurnPixels(picture.data(), 3, 2, 3, 1, TurnOf(row.orientation));
        EXPECT_EQ(std::string(turned.pixels.begin(), turned.pixels.end()), row.expected);
        EXPECT_EQ(turned.width, row.width);
    }
    // Padded rows are read by their stride; a stride shorter than a row is refused.
    const std::vector<uint8_t> padded = {'a', 'b', 'c', '_', 'd', 'e', 'f', '_'};
    const TurnedPixels turned = TurnPixels(padded.data(), 3, 2, 4, 1, PictureTurn::Rotate180);
    EXPECT_EQ(std::string(turned.pixels.begin(), turned.pixels.end()), "fedcba");
    EXPECT_EQ(TurnPixels(padded.data(), 3, 2, 2, 1, PictureTurn::None).width, 0);
}

TEST(Orientation, ParsesComposesAndNamesTurns) {
    EXPECT_EQ(ParseRotation("90"), 90);
    EXPECT_EQ(ParseRotation("270"), 270);
    for (const char* bad : {"", "45", "-90", "360", "90 ", "ninety"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseRotation(bad).has_value());
    }
    EXPECT_EQ(ParseMirror("h"), Mirror::Horizontal);
    EXPECT_EQ(ParseMirror("v"), Mirror::Vertical);
    EXPECT_FALSE(ParseMirror("x").has_value());
    EXPECT_FALSE(ParseMirror("H").has_value());

    // Vertical is horizontal turned half round; mirroring twice is nothing.
    EXPECT_EQ(Canonical({0, Mirror::Vertical}), (Orientation{180, Mirror::Horizontal}));
    EXPECT_TRUE(Then({0, Mirror::Horizontal}, {0, Mirror::Horizontal}).IsIdentity());
    // Four quarter turns come back upright.
    Orientation turned;
    for (int i = 0; i < 4; ++i)
        turned = Then(turned, {90, Mirror::None});
    EXPECT_TRUE(turned.IsIdentity());
    // A quarter turn of a mirrored picture turns what the user sees: mirror h then right is
    // the same as right then mirror v.
    EXPECT_EQ(Then({0, Mirror::Horizontal}, {90, Mirror::None}), Canonical({90, Mirror::Vertical}));
    EXPECT_EQ(Describe({90, Mirror::Horizontal}), "rotate 90, mirror h");
    EXPECT_EQ(Describe({0, Mirror::Vertical}), "mirror v");
    EXPECT_EQ(Describe({}), "upright");
}

}  // namespace
}  // namespace orvx
