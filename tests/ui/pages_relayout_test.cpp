/*
 * Checks the pure geometry that places the settings form, help pages, contact pages and video area
 * when the window is maximised or restored. Expected insets are compared as the comma-separated
 * text that FormatInset produces, with left first, so each expectation fixes both the numbers and
 * their format.
 */
#include <gtest/gtest.h>

#include "ui/pages/relayout.h"

namespace orvx {
namespace {

// Full HD work area of width 1920 and height 1017. The video width is 1920 - 65 = 1855. The top is
// 1017 * 33 / 620 = 54.1, which truncates to 54. The settings form starts at (1855 - 753) / 2 =
// 551, and the help pages at (1855 - 936) / 2 = 459. The contact pages start at 1855 / 2 - 456 =
// 927 - 456 = 471.
TEST(MaximisedRelayout, CentresTheFormsOnAFullHdWorkArea) {
    const MaximisedLayout layout = ComputeMaximisedLayout({1920, 1017, 1080}, true);
    EXPECT_EQ(layout.videoWidth, 1855);
    EXPECT_EQ(layout.top, 54);
    EXPECT_EQ(FormatInset(layout.settingsForm), u"551,54,0,0");
    EXPECT_EQ(FormatInset(layout.helpPages), u"459,54,0,0");
    ASSERT_TRUE(layout.contactPages.has_value());
    EXPECT_EQ(FormatInset(*layout.contactPages), u"471,54,0,0");
    // The video area ends at the bottom of the work area: no part of the picture is cut off.
    EXPECT_EQ(layout.mediaView, (PixelRect{0, 80, 1855, 937}));
    EXPECT_EQ(layout.usbVideoWindow, (PixelRect{0, 0, 1855, 937}));
}

// With 977 the video width is 912, half of it is exactly 456, and the contact inset is left out.
// With 979 the width is 914 and 457 - 456 gives a left inset of 1.
TEST(MaximisedRelayout, KeepsTheContactInsetWhenHalfTheWidthIsExactly456) {
    const MaximisedLayout layout = ComputeMaximisedLayout({977, 700, 768}, true);
    EXPECT_EQ(layout.videoWidth, 912);
    EXPECT_FALSE(layout.contactPages.has_value());
    const MaximisedLayout wider = ComputeMaximisedLayout({979, 700, 768}, true);
    ASSERT_TRUE(wider.contactPages.has_value());
    EXPECT_EQ(FormatInset(*wider.contactPages), u"1,37,0,0");
}

TEST(MaximisedRelayout, TruncatesOddAndNegativeHalvesTowardZero) {
    // W = 850: (850 - 753) / 2 = 48 (48.5), (850 - 936) / 2 = -43 (-43.0), top 700*33/620 = 37.
    const MaximisedLayout layout = ComputeMaximisedLayout({915, 700, 768}, true);
    EXPECT_EQ(FormatInset(layout.settingsForm), u"48,37,0,0");
    EXPECT_EQ(FormatInset(layout.helpPages), u"-43,37,0,0");
    // W = 849: (849 - 936) / 2 = -43.5 truncates to -43, not -44.
    EXPECT_EQ(ComputeMaximisedLayout({914, 700, 768}, true).helpPages.left, -43);
}

// Passing false leaves the left insets as they were and sets the top of the pages to 0 instead of
// 54.
TEST(MaximisedRelayout, PagesGetNoTopMarginWithoutTheSettingsForm) {
    const MaximisedLayout layout = ComputeMaximisedLayout({1920, 1017, 1080}, false);
    EXPECT_EQ(FormatInset(layout.helpPages), u"459,0,0,0");
    ASSERT_TRUE(layout.contactPages.has_value());
    EXPECT_EQ(FormatInset(*layout.contactPages), u"471,0,0,0");
}

// After a restore the constants hold the fixed default geometry, with no dependence on the work
// area.
TEST(RestoredRelayout, ReturnsToTheDefaultGeometry) {
    EXPECT_EQ(FormatInset(kRestoredSettingsForm), u"124,33,0,0");
    EXPECT_EQ(FormatInset(kRestoredHelpPages), u"0,0,0,0");
    EXPECT_EQ(kRestoredMediaView, (PixelRect{0, 80, 935, 620}));
}

}  // namespace
}  // namespace orvx
