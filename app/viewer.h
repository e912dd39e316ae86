// The viewer's start sequence and message loop:
//   1. the settings file is loaded and written back (RunViewer);
//   2. the loading window is created and the main window is created hidden;
//   3. the loading thread probes once for a WiFi camera while the spinner turns;
//   4. the event loop runs; the end of the probe shows the main window, whose first paint
//      connects a USB camera and starts the connection watcher.
// Besides the close button, SIGTERM, SIGINT and SIGHUP end the loop after every recording has
// been finalised; so does the loss of the display connection, which ends the program from
// inside the toolkit. Recordings left unfinished by an earlier crash are repaired on a worker
// thread.
#pragma once

#include <memory>

#include "app/viewer_options.h"

namespace orvx {

class RecordingRepairScan;
class TerminationSignals;
class WinInitLoad;
class WinMainDlg;

// Steps 2 and 3 without the event loop: the windows of one viewer run. Tests drive a session
// by pumping events; RunViewer runs QApplication::exec on one. UI thread.
class ViewerSession {
public:
    explicit ViewerSession(const ViewerOptions& options = {});
    // Finalises every recording, stops the workers, closes the windows.
    ~ViewerSession();
    ViewerSession(const ViewerSession&) = delete;
    ViewerSession& operator=(const ViewerSession&) = delete;

    // Creates both windows, starts listening for other processes, the signal bridge, the
    // repair scan, the loading thread and the spinner. false (and a line on standard error)
    // when the windows cannot be built from the skin.
    bool Start();

    WinMainDlg& MainWindow() { return *mainWindow_; }
    WinInitLoad& LoadingWindow() { return *loadingWindow_; }

private:
    std::unique_ptr<WinMainDlg> mainWindow_;
    std::unique_ptr<WinInitLoad> loadingWindow_;
    std::unique_ptr<TerminationSignals> terminationSignals_;
    std::unique_ptr<RecordingRepairScan> repairScan_;
};

// Loads the settings, starts a session and runs the event loop on the thread that owns the
// QApplication (which the caller has created). The crash dump writer must be installed
// before. Returns the exit code (0).
int RunViewer(const ViewerOptions& options = {});

}  // namespace orvx
