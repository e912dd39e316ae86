// The viewer's start sequence and message loop:
//   1. the settings file is loaded and written back;
//   2. the loading window is created and the main window is created hidden;
//   3. the loading thread probes once for a WiFi camera while the spinner turns;
//   4. the event loop runs; the end of the probe shows the main window, whose first paint
//      connects a USB camera and starts the connection watcher.
// Besides the close button, SIGTERM and SIGINT end the loop after every recording has been
// finalised. Recordings left unfinished by an earlier crash are repaired on a worker thread.
#pragma once

#include "app/viewer_options.h"

namespace orvx {

// Runs on the thread that owns the QApplication (which the caller has created). The crash
// dump writer must be installed before. Returns the exit code (0).
int RunViewer(const ViewerOptions& options = {});

}  // namespace orvx
