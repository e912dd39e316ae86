// The main window's keyboard shortcuts. They drive the same controls a click does, so a
// shortcut and a click can never behave differently:
//   Ctrl+R        start or stop recording ("opt_video")
//   Space         take a picture ("opt_picture"), also when a button has the focus (Enter
//                 presses that one); a text field keeps Space for typing
//   F11           full screen on and off; Escape also leaves it
//   Ctrl++ / Ctrl+= , Ctrl+- , Ctrl+0    zoom the WiFi picture in, out, back to the whole picture
//   Ctrl+Q        quit ("btn_close")
//   Camera key    what the camera's own button does: a picture, or recording on and off
//   Ctrl+T, Ctrl+Shift+T   turn the picture a quarter clockwise ("opt_rotate"), anticlockwise
//   Ctrl+M, Ctrl+Shift+M   mirror the picture left to right ("opt_mirror"), top to bottom
//   Ctrl+K        the USB camera's picture controls ("btn_controls")
// UI thread, after the window was created.
#pragma once

#include <cstdint>

namespace orvx {

class WinMainDlg;

// The highest zoom step the shortcuts reach (the picture's crop stays inside the surface).
inline constexpr int32_t kMaxShortcutZoomStep = 10;

void InstallMainWindowShortcuts(WinMainDlg& window);

}  // namespace orvx
