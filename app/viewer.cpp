#include "app/viewer.h"

#include <unistd.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/core/application.h"
#include "app/core/crash_dump.h"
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
    // The other threads, the user-interface thread among them, go on meanwhile and may fault
    // on the dead display connection (painting the live picture); they wait for this end.
    ExpectProgramEndFromThisThread();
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

QtMessageHandler gPreviousMessageHandler = nullptr;

// Qt's X11 platform ends the program with exit() when its connection breaks, which runs
// FinaliseRecordingsAtExit; its Wayland platform logs "The Wayland connection broke. Did the
// Wayland compositor die?" (or "... experienced a fatal error") and ends with _exit(), which
// runs no exit hook and left the recording provisional. Every display loss takes the X11 way:
// the message, then exit(1), before Qt's _exit.
void DisplayLossMessageHandler(QtMsgType type, const QMessageLogContext& context,
                               const QString& text) {
    if (text.startsWith(QLatin1String("The Wayland connection"))) {
        static std::atomic<bool> exiting{false};
        if (exiting.exchange(true)) {
            for (;;) {
                pause();  // another thread saw it first and is finalising; exit ends us both
            }
        }
        std::fprintf(stderr, "orvx: %s\n", qPrintable(text));
        std::fflush(stderr);
        std::exit(1);
    }
    if (gPreviousMessageHandler != nullptr) {
        gPreviousMessageHandler(type, context, text);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        if (type == QtFatalMsg) {
            std::abort();
        }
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
        gPreviousMessageHandler = qInstallMessageHandler(DisplayLossMessageHandler);
        return std::atexit(FinaliseRecordingsAtExit) == 0;
    }();
    if (!atExitHook) {
        std::fprintf(stderr, "orvx: cannot register the finalising of recordings at exit\n");
    }
    return QApplication::exec();
}

}  // namespace orvx
