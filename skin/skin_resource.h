// The compiled-in skin: the ten layout files and all their images, held as Qt resources under
// one flat prefix, ":/skin/" ("WinMainDlg.xml" is ":/skin/WinMainDlg.xml", "Home_hot.png" is
// ":/skin/Home_hot.png"). The kit's loader reads them by file name from there.
//
// Linking orvx_skin is enough: its resources register themselves before main() runs.
#pragma once

#include <array>
#include <string_view>

namespace orvx {

// Resource prefix of the skin; the same value as the kit's kSkinRoot.
inline constexpr char kSkinResourcePrefix[] = ":/skin/";

// The layout files of the skin, windows first, then the five pages of the main window.
inline constexpr std::array<std::string_view, 10> kSkinLayoutFiles = {
    "WinMainDlg.xml",        "InitLoading.xml", "WinSelectDev.xml", "WinAnnotate.xml",
    "WinCameraControls.xml", "PageHome.xml",    "PageSetting.xml",  "PageHelp.xml",
    "PageTellUs.xml",        "PageGallery.xml",
};

// Registers the skin's resources if they are not registered yet (they normally are, by the
// static initialisers that linking brings along). Returns true when the skin is readable.
// Any thread; cheap to call more than once.
bool InitSkinResources();

}  // namespace orvx
