/*
 * Turns the work area's size into the maximised window's page geometry: a video area beside the
 * side bar and below the header, left insets that centre each page, and the settings form's top
 * margin scaled from the default page height.
 */
#include "ui/pages/relayout.h"

#include <string>

namespace orvx {

namespace {

constexpr int32_t kSettingsFormWidth = 753;
constexpr int32_t kHelpPanelWidth = 936;
constexpr int32_t kContactHalfWidth = 456;
constexpr int32_t kSettingsFormTopMargin = 33;  // at the default page height below
constexpr int32_t kDefaultPageHeight = 620;

std::u16string Number(int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string FormatInset(const PageInset& inset) {
    return Number(inset.left) + u"," + Number(inset.top) + u",0,0";
}

MaximisedLayout ComputeMaximisedLayout(const ScreenMetrics& screen, bool settingsFormExists) {
    MaximisedLayout layout;
    const int32_t width = screen.availableWidth - kSideBarWidth;
    layout.videoWidth = width;
    // Below the header, within the work area: the whole picture stays on screen.
    layout.mediaView = {0, kHeaderHeight, width, screen.availableHeight - kHeaderHeight};
    layout.usbVideoWindow = {0, 0, width, screen.availableHeight - kHeaderHeight};
    // Example: a 1920 x 1040 work area gives width 1855 and top 1040 * 33 / 620 = 55; the settings
    // form's left is (1855 - 753) / 2 = 551, the help pages' is 459 and the contact pages' is 927
    // - 456 = 471.
    const int32_t scaledTop = screen.availableHeight * kSettingsFormTopMargin / kDefaultPageHeight;
    layout.top = scaledTop;
    const int32_t pagesTop = settingsFormExists ? scaledTop : 0;
    layout.settingsForm = {(width - kSettingsFormWidth) / 2, scaledTop};
    layout.helpPages = {(width - kHelpPanelWidth) / 2, pagesTop};
    // A width of 912 or less leaves contactPages empty.
    if (width / 2 > kContactHalfWidth) {
        layout.contactPages = PageInset{width / 2 - kContactHalfWidth, pagesTop};
    }
    return layout;
}

}  // namespace orvx
