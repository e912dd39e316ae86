#include "app/viewer.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/core/application.h"
#include "app/recording_repair_scan.h"
#include "app/termination_signals.h"
#include "app/win_init_load.h"
#include "app/win_main_dlg.h"
#include "capture/media/text.h"

namespace orvx {

int RunViewer(const ViewerOptions& options) {
    Application& application = Application::Instance();
    application.LoadSettings();

    // Files last written before this moment may be left-overs of a crash; anything newer may
    // be a recording of this or another running viewer.
    const auto scanBefore = std::filesystem::file_time_type::clock::now() - kLeftOverQuietTime;

    WinMainDlg mainWindow(options);
    WinInitLoad loadingWindow(mainWindow,
                              [&mainWindow] { return mainWindow.camera.wifi.ProbeCamera(); });
    application.mainWindow = &mainWindow;
    application.loadingWindow = &loadingWindow;

    if (!loadingWindow.CreateLoadingWindow() ||
        !mainWindow.Create(nullptr, QStringLiteral("ORVX"))) {
        std::fprintf(stderr, "orvx: cannot build the windows from the skin\n");
        application.mainWindow = nullptr;
        application.loadingWindow = nullptr;
        return 1;
    }
    mainWindow.CenterWindow();
    mainWindow.ShowWindow(false);
    mainWindow.ListenForOtherProcesses();

    TerminationSignals terminationSignals([&mainWindow](int) { mainWindow.EndProgram(0); });
    RecordingRepairScan repairScan(
        std::filesystem::path(WideToAnsi(application.Settings().videoFolder)), scanBefore);

    loadingWindow.ShowLoading();
    const int exitCode = QApplication::exec();

    mainWindow.FinaliseRecordings();
    application.mainWindow = nullptr;
    application.loadingWindow = nullptr;
    return exitCode;
}

}  // namespace orvx
