// JpegDecoder: every kind of picture decodes in its colours, damage is named, and a picture
// that would take more memory than the bound is refused from its header.
#include "media/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/media/jpeg_test_pictures.h"

namespace orvx {
namespace {

using test::ClaimingSize;
using test::EncodeTestJpeg;
using test::JpegKind;

// Outcome of one decode through the helper below: the pixel buffer is packed, each row exactly
// width * 4 bytes with no padding, so a pixel's offset follows from width alone.
struct Decoded {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // B G R X

    // B, G, R of one pixel.
    std::vector<int> At(int x, int y) const {
        // Row-major at four bytes a pixel: for a 320-wide picture, (40, 120) starts at (120 * 320
        // + 40) * 4 = 153760; the fourth value returned is the X byte, which Near requires to be
        // 255.
        const size_t at = (static_cast<size_t>(y) * width + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    }
};

// Collects the rows DecodeRows hands over, and whether they came in order, each once.
class CollectingSink final : public JpegRowSink {
public:
    // The sink writes straight into the Decoded's buffer, so that buffer must already hold width *
    // height * 4 bytes before the first row arrives; Decode sizes it before making the sink.
    explicit CollectingSink(Decoded* into) : into_(into) {}
    void TakeRow(int row, const uint8_t* pixels) override {
        // Once false it stays false: since rowsTaken_ counts calls, a row out of order, skipped or
        // handed over twice all break the sequence.
        inOrder_ = inOrder_ && row == rowsTaken_;
        const size_t rowBytes = static_cast<size_t>(into_->width) * 4;
        // The row number is used as given to place the copy, so the decoder's row numbers must
        // stay below the prepared height.
        std::copy_n(pixels, rowBytes, into_->pixels.data() + rowBytes * static_cast<size_t>(row));
        ++rowsTaken_;
    }
    bool InOrder() const { return inOrder_; }
    int RowsTaken() const { return rowsTaken_; }

private:
    Decoded* into_;
    bool inOrder_ = true;
    int rowsTaken_ = 0;
};

// Chooses which decoding path Decode takes after the header, so the same bytes can go through
// both.
enum class Output { Picture, Rows };

// Eighths of 8 ask for full size; a failure in ReadHeader or Prepare returns at once with ok false
// and the decoder's message, before any pixel buffer is made.
Decoded Decode(const std::string& jpeg, int eighths = 8, JpegDecodeLimits limits = {},
               JpegUpsampling upsampling = JpegUpsampling::Smooth,
               Output output = Output::Picture) {
    Decoded out;
    JpegDecoder decoder(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), limits);
    if (!decoder.ReadHeader() || !decoder.Prepare(JpegScale{eighths}, JpegDct::Accurate, &out.width,
                                                  &out.height, upsampling)) {
        out.error = decoder.Error();
        return out;
    }
    // Both paths get the same zero-filled buffer at the scaled size with stride width * 4, which
    // lets the rows test compare them byte for byte.
    out.pixels.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    if (output == Output::Rows) {
        CollectingSink sink(&out);
        out.ok = decoder.DecodeRows(sink);
        // Order is checked even when decoding fails, but the row count only on success, because
        // damaged data stops the rows early.
        EXPECT_TRUE(sink.InOrder());
        if (out.ok) {
            EXPECT_EQ(sink.RowsTaken(), out.height);
        }
    } else {
        out.ok = decoder.Decode(out.pixels.data(), static_cast<size_t>(out.width) * 4);
    }
    // The message is read again after decoding, since damage in the data is only found here and
    // not by the header.
    out.error = decoder.Error();
    return out;
}

// Each of B, G and R may miss by at most 24; for {30, 10, 240} against kRed the blue 30 fails.
// Taking expected by value lets the 255 for X be added without touching the shared constants.
bool Near(const std::vector<int>& bgrx, std::vector<int> expected) {
    expected.push_back(255);
    for (size_t i = 0; i < 3; ++i) {
        if (std::abs(bgrx[i] - expected[i]) > 24)
            return false;
    }
    return bgrx[3] == 255;
}

// Both are in B, G, R order, so red has 255 in the third place.
const std::vector<int> kRed{0, 0, 255}, kBlue{255, 0, 0};

TEST(JpegDecoder, DecodesEveryKindOfPictureAndNamesDamage) {
    const std::string baseline = EncodeTestJpeg(320, 240, JpegKind::Baseline);
    const struct {
        const char* name;
        std::string bytes;
        std::string error;             // empty: decodes
        std::vector<int> left, right;  // B, G, R either side of the middle
    } cases[] = {
        {"baseline", baseline, "", kRed, kBlue},
        {"progressive", EncodeTestJpeg(320, 240, JpegKind::Progressive), "", kRed, kBlue},
        {"greyscale", EncodeTestJpeg(320, 240, JpegKind::Grey), "", {40, 40, 40}, {220, 220, 220}},
        {"Adobe CMYK", EncodeTestJpeg(320, 240, JpegKind::AdobeCmyk), "", kRed, kBlue},
        {"cut short",
         baseline.substr(0, baseline.size() * 2 / 3),
         "damaged JPEG picture (Premature end of JPEG file)",
         {},
         {}},
        {"data segment shorter than the frame",
         test::WithShortDataSegment(baseline),
         "damaged JPEG picture (Corrupt JPEG data: premature end of data segment)",
         {},
         {}},
        {"progressive cut short",
         [] {
             const std::string p = EncodeTestJpeg(320, 240, JpegKind::Progressive);
             return p.substr(0, p.size() / 2);
         }(),
         "damaged JPEG picture (",
         {},
         {}},
        {"empty", "", "not a JPEG picture", {}, {}},
        {"text", "hello, not a picture", "not a JPEG picture", {}, {}},
        {"cut inside the header", baseline.substr(0, 100), "not a JPEG picture", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is decoded at full size with default limits and smooth upsampling; only the
        // bytes differ.
        const Decoded decoded = Decode(c.bytes);
        if (!c.error.empty()) {
            EXPECT_FALSE(decoded.ok);
            // Only the start of the message is compared, so "progressive cut short" accepts any
            // detail inside the parentheses.
            EXPECT_EQ(decoded.error.substr(0, c.error.size()), c.error) << decoded.error;
            continue;
        }
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.width, 320);
        EXPECT_EQ(decoded.height, 240);
        // Samples an eighth in from each side on the middle row of the 320 x 240 picture, well
        // clear of the colour change in the centre.
        EXPECT_TRUE(Near(decoded.At(40, 120), c.left));
        EXPECT_TRUE(Near(decoded.At(280, 120), c.right));
    }
}

// Row by row gives the very picture a whole decode gives, and the same refusal of damage; the
// fast chroma upsampling keeps every colour.
TEST(JpegDecoder, HandsRowsToASinkAsTheWholeDecodeWritesThem) {
    // Odd sizes leave partial blocks at the right and bottom edges; at eighths 4 the 321 width
    // becomes 161 by the rounding up shown in the scaling test.
    const std::string baseline = EncodeTestJpeg(321, 243, JpegKind::Baseline);
    const struct {
        const char* name;
        std::string bytes;
        std::vector<int> left, right;
    } cases[] = {
        {"baseline 4:2:0", baseline, kRed, kBlue},
        {"progressive", EncodeTestJpeg(320, 240, JpegKind::Progressive), kRed, kBlue},
        {"greyscale", EncodeTestJpeg(320, 240, JpegKind::Grey), {40, 40, 40}, {220, 220, 220}},
        {"Adobe CMYK", EncodeTestJpeg(320, 240, JpegKind::AdobeCmyk), kRed, kBlue},
    };
    for (const auto& c : cases) {
        // Four pictures, two upsampling modes and two scales give sixteen pairs of decodes
        // compared against each other.
        for (JpegUpsampling upsampling : {JpegUpsampling::Smooth, JpegUpsampling::Fast}) {
            for (int eighths : {8, 4}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << (upsampling == JpegUpsampling::Fast ? " fast" : "")
                             << " eighths " << eighths);
                const Decoded whole = Decode(c.bytes, eighths, {}, upsampling, Output::Picture);
                const Decoded rows = Decode(c.bytes, eighths, {}, upsampling, Output::Rows);
                ASSERT_TRUE(whole.ok) << whole.error;
                ASSERT_TRUE(rows.ok) << rows.error;
                EXPECT_EQ(rows.width, whole.width);
                // Exact equality, X bytes included, so the rows path must produce the very same
                // bytes, not merely close colours.
                EXPECT_TRUE(rows.pixels == whole.pixels) << "rows differ from the whole decode";
                EXPECT_TRUE(Near(rows.At(rows.width / 8, rows.height / 2), c.left));
                // The second sample lies on the last row, so a sink that missed the final row
                // would show zeros there.
                EXPECT_TRUE(Near(rows.At(rows.width * 7 / 8, rows.height - 1), c.right));
            }
        }
    }
    // Damage through the rows path with fast upsampling must end in the same message, word for
    // word, as the whole decode.
    const Decoded cut = Decode(baseline.substr(0, baseline.size() * 2 / 3), 8, {},
                               JpegUpsampling::Fast, Output::Rows);
    EXPECT_FALSE(cut.ok);
    EXPECT_EQ(cut.error, "damaged JPEG picture (Premature end of JPEG file)");
}

TEST(JpegDecoder, AcceptsExtraneousBytesBeforeAMarker) {
    std::string jpeg = EncodeTestJpeg(64, 48, JpegKind::Baseline);
    // The stray byte goes just ahead of the picture's last two bytes.
    jpeg.insert(jpeg.size() - 2, 1, '\0');  // libjpeg warns; the picture is whole
    EXPECT_TRUE(Decode(jpeg).ok);
}

TEST(JpegDecoder, RefusesWhatWouldTakeMoreMemoryThanTheBoundFromItsHeader) {
    // A few kilobytes each; the frame headers claim pictures of hundreds of megapixels.
    const std::string progressive = EncodeTestJpeg(64, 64, JpegKind::Progressive);
    const std::string baseline = EncodeTestJpeg(64, 64, JpegKind::Baseline);
    const std::string realProgressive = EncodeTestJpeg(1024, 1024, JpegKind::Progressive);
    const struct {
        const char* name;
        std::string bytes;
        int eighths;
        // Empty braces take the default limits; in the last two cases a pixel bound comes first,
        // with 1 << 20 = 1048576 as the second value.
        JpegDecodeLimits limits;
        std::string error;  // the start of it
    } cases[] = {
        {"progressive claiming 30000x30000",
         ClaimingSize(progressive, 30000, 30000),
         1,
         {},
         "picture too large: 30000x30000, more than 268 megapixels"},
        // Every coefficient of a progressive picture is held whatever the output scale.
        {"progressive claiming 16000x16000, an eighth out",
         ClaimingSize(progressive, 16000, 16000),
         1,
         {},
         "picture too large: 16000x16000 progressive needs 7"},
        {"baseline claiming 16000x16000 at full size",
         ClaimingSize(baseline, 16000, 16000),
         8,
         {},
         "picture too large: 16000x16000 needs 9"},
        {"a real progressive picture over a small bound", realProgressive, 1,
         JpegDecodeLimits{kMaxJpegPixels, 1 << 20}, "picture too large: 1024x1024 progressive"},
        {"a picture over a small pixel bound", baseline, 8, JpegDecodeLimits{4000, 1 << 20},
         "picture too large: 64x64, more than 0 megapixels"},
    };
    // 30000 x 30000 is 900 million pixels, over the 268-megapixel default even when only an eighth
    // is asked for, so the pixel bound is judged on the header size; 16000 x 16000 is 256 million,
    // under it, so those cases reach the memory check. In the last case 4096 pixels exceed the
    // bound of 4000, which the message shows as 0 megapixels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(c.bytes, c.eighths, c.limits);
        EXPECT_FALSE(decoded.ok);
        EXPECT_EQ(decoded.error.substr(0, c.error.size()), c.error) << decoded.error;
    }
    // Within the bound: a baseline picture is decoded a strip at a time, so an eighth of a
    // claimed 16000x16000 fits (its data then runs out), and the real picture decodes.
    const Decoded eighth = Decode(ClaimingSize(baseline, 16000, 16000), 1);
    EXPECT_EQ(eighth.width, 2000);
    // 21 is the length of "damaged JPEG picture " with its trailing space.
    EXPECT_EQ(eighth.error.substr(0, 21), "damaged JPEG picture ") << eighth.error;
    // The same real picture that failed under the small bound decodes with the default limits.
    EXPECT_TRUE(Decode(realProgressive, 1).ok);
}

TEST(JpegDecoder, ScalesInEighthsRoundingUp) {
    const std::string jpeg = EncodeTestJpeg(641, 361, JpegKind::Baseline);
    // Each size rounds up: 641 * 3 / 8 = 240.375 gives 241 and 361 * 3 / 8 = 135.375 gives 136;
    // eighths of 0 give the same as 1 and 9 the same as 8.
    for (const auto& [eighths, width, height] :
         std::vector<std::tuple<int, int, int>>{{8, 641, 361},
                                                {4, 321, 181},
                                                {1, 81, 46},
                                                {3, 241, 136},
                                                {0, 81, 46},
                                                {9, 641, 361}}) {
        SCOPED_TRACE(eighths);
        const Decoded decoded = Decode(jpeg, eighths);
        ASSERT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(decoded.width, width);
        EXPECT_EQ(decoded.height, height);
        // Samples two pixels in from the top-left and bottom-right corners, so a scaled picture
        // must still keep red and blue at its edges.
        EXPECT_TRUE(Near(decoded.At(2, 2), kRed));
        EXPECT_TRUE(Near(decoded.At(width - 3, height - 3), kBlue));
    }
}

}  // namespace
}  // namespace orvx
