// Whether the viewer can open a window at all, decided before QApplication is built, and the
// building of QApplication itself. Without a graphical session the viewer prints one line that
// names what is missing and ends with 1, instead of letting Qt abort (which would leave a crash
// dump for what is no crash).
//   orvx: cannot open a window: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set)
//   ...
// Main thread, before any other Qt use.
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace orvx {

struct DisplayEnvironment {
    std::string platform;        // -platform, else QT_QPA_PLATFORM; "" when neither is given
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    bool waylandPluginInstalled = false;  // Qt's Wayland platform plugin (package qt6-wayland)
};

// The environment of this process; platformArgument is the -platform option's value.
DisplayEnvironment CurrentDisplayEnvironment(const QString& platformArgument);

// "" when a window can be tried; otherwise the one line to print (starting with "orvx: ").
std::string MissingDisplayLine(const DisplayEnvironment& environment);

// The one line for a platform plugin that could not start, from the messages Qt logged while
// trying: it names the display that did not answer, Wayland's or X's ("orvx: cannot open a
// window: the Wayland display wayland-0 does not answer (did the compositor end?)").
std::string StartFailureLine(const std::vector<QString>& qtMessages,
                             const DisplayEnvironment& environment);

// Builds the QApplication. When Qt's platform plugin cannot start after all (an X display
// that does not answer, for example), prints one line naming the display and ends the process
// with 1 without a crash dump. Messages Qt logs while starting are passed on once it started.
std::unique_ptr<QApplication> OpenApplicationOrExit(int& argc, char** argv);

}  // namespace orvx
