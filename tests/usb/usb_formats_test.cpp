// Capabilities read from device caps: names, labels, rates and sizes.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "capture/usb/usb_formats.h"

namespace orvx {
namespace {

class UsbFormats : public ::testing::Test {
protected:
    // Runs once before any test of the suite. Caps can only be parsed after GStreamer is
    // initialised.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    // The parsed caps are released here, before the list is returned. Later tests still use each
    // capability's caps through caps.get(), so each capability must hold its own reference.
    static std::vector<UsbCapability> Read(const char* caps) {
        GstCaps* parsed = gst_caps_from_string(caps);
        EXPECT_NE(parsed, nullptr) << caps;
        auto list = CapabilitiesFromCaps(parsed);
        // If parsing failed, the EXPECT above has already marked the test failed. The nullptr is
        // still passed on, and the last test shows that CapabilitiesFromCaps(nullptr) gives an
        // empty list.
        if (parsed != nullptr)
            gst_caps_unref(parsed);
        return list;
    }

    // Reads the caps of each row, which must describe one capability, and checks it.
    template <typename Row, size_t N, typename Check>
    static void CheckEachRow(const Row (&rows)[N], Check check) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.caps);
            const auto list = Read(row.caps);
            // A failed ASSERT returns from CheckEachRow, so the rows after a failing one are not
            // checked.
            ASSERT_EQ(list.size(), 1u);
            check(row, list[0]);
        }
    }
};

// YUY2, MJPG and YVYU keep their names. NV12 and UYVY become UNKNOWN_ followed by a hex number,
// and the rows also fix the bitCount expected for each format.
TEST_F(UsbFormats, NamesSubtypesByTheTableAndUnknownOnesByTheirFourcc) {
    const struct {
        const char* caps;
        const char16_t* subtype;
        int32_t bitCount;
    } rows[] = {
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", u"YUY2", 16},
        {"image/jpeg,width=640,height=480,framerate=30/1", u"MJPG", 24},
        {"video/x-raw,format=YVYU,width=640,height=480,framerate=30/1", u"YVYU", 16},
        {"video/x-raw,format=NV12,width=640,height=480,framerate=30/1", u"UNKNOWN_0x3231564e", 12},
        {"video/x-raw,format=UYVY,width=640,height=480,framerate=30/1", u"UNKNOWN_0x59565955", 16},
    };
    CheckEachRow(rows, [](const auto& row, const UsbCapability& read) {
        EXPECT_EQ(read.format.subtype, row.subtype);
        EXPECT_EQ(read.format.bitCount, row.bitCount);
    });
}

// 30000/1001 is about 29.97 and is truncated to 29, not rounded to 30. The list {15, 30, 5} gives
// a default of 15 (the first rate) and a maximum of 30. Both 0/1 and a missing framerate give 0.
// The label always carries the default rate.
TEST_F(UsbFormats, TakesTheFirstRateAsDefaultAndTheHighestAsMaximumTruncated) {
    const struct {
        const char* caps;
        int32_t fps;
        int32_t maxFps;
        const char16_t* label;
    } rows[] = {
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30000/1001", 29, 29,
         u"YUY2-640*480-29FPS"},
        {"video/x-raw,format=YUY2,width=640,height=480,framerate={ 15/1, 30/1, 5/1 }", 15, 30,
         u"YUY2-640*480-15FPS"},
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=0/1", 0, 0, u"YUY2-640*480-0FPS"},
        {"video/x-raw,format=YUY2,width=640,height=480", 0, 0, u"YUY2-640*480-0FPS"},
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=25/1", 25, 25,
         u"YUY2-640*480-25FPS"},
    };
    CheckEachRow(rows, [](const auto& row, const UsbCapability& read) {
        EXPECT_EQ(read.format.fps, row.fps);
        EXPECT_EQ(read.format.maxFps, row.maxFps);
        EXPECT_EQ(UsbFormatLabel(read.format), row.label);
    });
}

// The capability's caps are fixed to the default rate: 15/1, the first of the list, not the
// highest, 30/1.
TEST_F(UsbFormats, SelectsEachCapabilityAtItsDefaultRate) {
    const auto list = Read("image/jpeg,width=640,height=480,framerate={ 15/1, 30/1 }");
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(gst_caps_is_fixed(list[0].caps.get()));
    const GstStructure* s = gst_caps_get_structure(list[0].caps.get(), 0);
    int numerator = 0, denominator = 0;
    ASSERT_TRUE(gst_structure_get_fraction(s, "framerate", &numerator, &denominator));
    EXPECT_EQ(numerator, 15);
    EXPECT_EQ(denominator, 1);
}

TEST_F(UsbFormats, MakesSizeAndRateRangesAndListsDiscrete) {
    const struct {
        // Size ranges become the common sizes that fit, in a fixed order. With steps of 16,
        // 1080/16 = 67.5, 600/16 = 37.5 and 120/16 = 7.5, so 1920*1080, 800*600 and 160*120 drop
        // out while 1280*720 stays, because 720/16 = 45. The width and height lists give two
        // capabilities, not four. A rate range of 1 to 30 yields 30, 25, 24, 20, 15, 10 and 5. The
        // range of 500 to 2147483647 falls back to its bottom, 500.
        const char* caps;
        std::vector<std::u16string> labels;
        int32_t maxFps;  // of every capability
    } rows[] = {
        {"video/x-raw,format=YUY2,width=[ 16, 1920 ],height=[ 16, 1080 ],framerate=30/1",
         {u"YUY2-640*480-30FPS", u"YUY2-1280*720-30FPS", u"YUY2-1920*1080-30FPS",
          u"YUY2-320*240-30FPS", u"YUY2-800*600-30FPS", u"YUY2-1024*768-30FPS",
          u"YUY2-1280*960-30FPS", u"YUY2-160*120-30FPS"},
         30},
        {"image/jpeg,width={ 1280, 640 },height={ 720, 480 },framerate={ 30/1, 15/1 }",
         {u"MJPG-1280*720-30FPS", u"MJPG-640*480-30FPS"},
         30},
        {"image/jpeg,width=1280,height=720,framerate=[ 1/1, 30/1 ]",
         {u"MJPG-1280*720-30FPS", u"MJPG-1280*720-25FPS", u"MJPG-1280*720-24FPS",
          u"MJPG-1280*720-20FPS", u"MJPG-1280*720-15FPS", u"MJPG-1280*720-10FPS",
          u"MJPG-1280*720-5FPS"},
         30},
        {"video/x-raw,format={ YUY2, NV12 },width=640,height=480,framerate=30/1",
         {u"YUY2-640*480-30FPS", u"UNKNOWN_0x3231564e-640*480-30FPS"},
         30},
        // Nothing common fits: the largest size allowed; no usual rate: the range's top.
        {"video/x-raw,format=YUY2,width=[ 100, 150 ],height=[ 100, 110 ],framerate=[ 1/1, 3/1 ]",
         {u"YUY2-150*110-3FPS"},
         3},
        // A top beyond any real rate: the bottom.
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=[ 500/1, 2147483647/1 ]",
         {u"YUY2-640*480-500FPS"},
         500},
        // Sizes in steps of 16: 1080, 600 and 120 are not among them.
        {"video/x-raw,format=YUY2,width=[ 16, 1920, 16 ],height=[ 16, 1088, 16 ],framerate=30/1",
         {u"YUY2-640*480-30FPS", u"YUY2-1280*720-30FPS", u"YUY2-320*240-30FPS",
          u"YUY2-1024*768-30FPS", u"YUY2-1280*960-30FPS"},
         30},
    };
    // For every capability, the caps must be fixed and their width and height must equal the
    // format's fields. The labels are then compared as one ordered list.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caps);
        const auto list = Read(row.caps);
        std::vector<std::u16string> labels;
        for (const UsbCapability& capability : list) {
            labels.push_back(UsbFormatLabel(capability.format));
            EXPECT_EQ(capability.format.maxFps, row.maxFps);
            EXPECT_TRUE(gst_caps_is_fixed(capability.caps.get()));
            const GstStructure* s = gst_caps_get_structure(capability.caps.get(), 0);
            int width = 0, height = 0;
            ASSERT_TRUE(gst_structure_get_int(s, "width", &width));
            ASSERT_TRUE(gst_structure_get_int(s, "height", &height));
            EXPECT_EQ(width, capability.format.width);
            EXPECT_EQ(height, capability.format.height);
        }
        EXPECT_EQ(labels, row.labels);
    }
}

// The first structure has no width or height and is dropped. The other two keep their order, JPEG
// before raw.
TEST_F(UsbFormats, SkipsStructuresWithoutASizeAndKeepsTheOrderOfTheRest) {
    const auto list = Read(
        "video/x-raw,format=YUY2,framerate=30/1; "
        "image/jpeg,width=1280,height=720,framerate=30/1; "
        "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(UsbFormatLabel(list[0].format), u"MJPG-1280*720-30FPS");
    EXPECT_EQ(UsbFormatLabel(list[1].format), u"YUY2-640*480-30FPS");
    EXPECT_TRUE(CapabilitiesFromCaps(nullptr).empty());
}

}  // namespace
}  // namespace orvx
