#include "app/viewer.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/core/application.h"
#include "app/main_window_shortcuts.h"
#include "app/recording_repair_scan.h"
#include "app/termination_signals.h"
#include "app/win_init_load.h"
#include "app/win_main_dlg.h"
#include "base/text.h"
#include "ui/pages/system_dialogs.h"

namespace orvx {
namespace {

std::thread::id gUiThread;
// The session's repair scan, for the exit hook; set and cleared on the user-interface thread.
RecordingRepairScan* gRepairScan = nullptr;

// The toolkit ends the program with exit() when the display connection breaks (the X server
// or the compositor went away), so the event loop never returns. exit() runs this first, on
// the thread that called it: the session's windows still exist then (nothing unwinds).
void FinaliseRecordingsAtExit() {
    Application& application = Application::Instance();
    WinMainDlg* mainWindow = application.mainWindow;
    if (mainWindow == nullptr) {
        return;  // the session ended normally and finalised them itself
    }
    if (std::this_thread::get_id() == gUiThread) {
        mainWindow->FinaliseRecordings();
    } else {
        // Another thread: only the parts that any thread may call (the record timer stays).
        application.StopUsbRecording();
        mainWindow->camera.wifi.StopRecording();
    }
    // A repair under way is finished rather than cut off half way.
    if (gRepairScan != nullptr) {
        gRepairScan->Wait();
    }
}

}  // namespace

ViewerSession::ViewerSession(const ViewerOptions& options)
    : mainWindow_(std::make_unique<WinMainDlg>(options)) {
    WinMainDlg* mainWindow = mainWindow_.get();
    loadingWindow_ = std::make_unique<WinInitLoad>(
        *mainWindow, [mainWindow] { return mainWindow->camera.wifi.ProbeCamera(); });
    Application& application = Application::Instance();
    application.mainWindow = mainWindow_.get();
    application.loadingWindow = loadingWindow_.get();
}

ViewerSession::~ViewerSession() {
    terminationSignals_.reset();
    mainWindow_->FinaliseRecordings();
    Application& application = Application::Instance();
    application.mainWindow = nullptr;
    application.loadingWindow = nullptr;
    // The loading window first: its thread may still be sending to it.
    loadingWindow_.reset();
    mainWindow_.reset();
    gRepairScan = nullptr;
    repairScan_.reset();
}

bool ViewerSession::Start() {
    StyleSystemDialogs();

    // The main window exists (hidden) before the loading thread can report.
    if (!loadingWindow_->CreateLoadingWindow() ||
        !mainWindow_->Create(nullptr, QStringLiteral("ORVX"))) {
        std::fprintf(stderr, "orvx: cannot build the windows from the skin\n");
        return false;
    }
    mainWindow_->CenterWindow();
    mainWindow_->ShowWindow(false);
    InstallMainWindowShortcuts(*mainWindow_);
    mainWindow_->ListenForOtherProcesses();

    WinMainDlg* mainWindow = mainWindow_.get();
    terminationSignals_ =
        std::make_unique<TerminationSignals>([mainWindow](int) { mainWindow->EndProgram(0); });
    repairScan_ = std::make_unique<RecordingRepairScan>(
        std::filesystem::path(WideToAnsi(Application::Instance().VideoFolderForFiles())));
    gRepairScan = repairScan_.get();

    loadingWindow_->ShowLoading();
    return true;
}

int RunViewer(const ViewerOptions& options) {
    Application::Instance().LoadSettings();
    ViewerSession session(options);
    if (!session.Start()) {
        return 1;
    }
    static const bool atExitHook = [] {
        gUiThread = std::this_thread::get_id();
        return std::atexit(FinaliseRecordingsAtExit) == 0;
    }();
    if (!atExitHook) {
        std::fprintf(stderr, "orvx: cannot register the finalising of recordings at exit\n");
    }
    return QApplication::exec();
}

}  // namespace orvx
