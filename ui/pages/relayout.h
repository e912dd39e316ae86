// The page geometry of the main window when it is maximised or restored: where the video area
// goes and the insets that centre the settings form, the help pages and the contact pages.
// Pure integer arithmetic (signed 32-bit, divisions truncate toward zero); any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvx {

// The primary screen as the relayout sees it.
struct ScreenMetrics {
    int32_t availableWidth = 0;   // Wf: width of the work area (client width of a maximised window)
    int32_t availableHeight = 0;  // Hf: height of the work area
    int32_t screenHeight = 0;     // Hs: full height of the screen
};

struct PixelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Left and top inner margin; formatted for the kit as "left,top,0,0".
struct PageInset {
    int32_t left = 0, top = 0;
    friend bool operator==(const PageInset&, const PageInset&) = default;
};
std::u16string FormatInset(const PageInset& inset);

inline constexpr int32_t kSideBarWidth = 65;
inline constexpr int32_t kHeaderHeight = 80;

struct MaximisedLayout {
    int32_t videoWidth = 0;    // W = Wf - side bar
    int32_t top = 0;           // Hf * 33 / 620: the settings form's top margin scaled up
    PixelRect mediaView;       // 0, 80, W, Hf - 80
    PixelRect usbVideoWindow;  // 0, 0, W, Hf - 80 (fills the media view)
    PageInset settingsForm;    // (W - 753) / 2, top
    PageInset helpPages;       // (W - 936) / 2, top
    std::optional<PageInset> contactPages;  // W / 2 - 456, top; none (keep) unless W / 2 > 456
};

// settingsFormExists: without the settings form ("Vertical_CN") the help and contact pages get
// a top margin of 0 (the form's margin is what they line up with).
MaximisedLayout ComputeMaximisedLayout(const ScreenMetrics& screen, bool settingsFormExists);

// The restored (default size) geometry.
inline constexpr PixelRect kRestoredMediaView{0, kHeaderHeight, 935, 620};
inline constexpr PixelRect kRestoredUsbVideoWindow{0, 0, 935, 620};
inline constexpr PageInset kRestoredSettingsForm{124, 33};
inline constexpr PageInset kRestoredHelpPages{0, 0};
inline constexpr PageInset kRestoredContactPages{0, 0};

}  // namespace orvx
