// Screen-reader support for the kit's controls, which paint themselves and so would reach the
// accessibility tree as anonymous panes: buttons are announced as buttons, options and check
// boxes as check boxes or radio buttons with their state, labels as text, each under its
// accessible name (UiControl::SetAccessibleName, else its text), and "press" activates them.
// Installed once by the window base; UI thread.
#pragma once

namespace orvx {

void InstallKitAccessibility();

}  // namespace orvx
