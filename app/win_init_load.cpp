#include "app/win_init_load.h"

#include <QWidget>
#include <chrono>
#include <cstdio>

#include "app/win_main_dlg.h"
#include "base/named_thread.h"
#include "base/window_messages.h"
#include "ui/controls/loading_ui.h"

namespace orvx {

WinInitLoad::WinInitLoad(WinMainDlg& mainWindow, std::function<bool()> probe)
    : mainWindow_(mainWindow), probe_(std::move(probe)) {}

WinInitLoad::~WinInitLoad() {
    // The window goes first: a loading thread still sending is released by the message layer.
    DestroyWindow();
    if (loadingThread_.joinable()) {
        loadingThread_.join();
    }
}

UiControl* WinInitLoad::CreateControl(const QString& tag) {
    if (tag == QLatin1String("Loading")) {
        return new CLoadingUI();
    }
    return nullptr;
}

bool WinInitLoad::CreateLoadingWindow() {
    // The title the desktop shows (task bar, window list) while ORVX starts.
    if (!Create(nullptr, QStringLiteral("ORVX"))) {
        return false;
    }
    CenterWindow();
    return true;
}

void WinInitLoad::ShowLoading() {
    const WindowHandle handle = Handle();
    loadingThread_ = StartNamedThread("orvx-loading", [this, handle] {
        bool answered = false;
        try {
            answered = probe_ && probe_();
        } catch (...) {
        }
        wifiCameraAnswered_ = answered;
        SendMessage(handle, WM_InitLoad_OK, 0, 0);
    });
    if (auto* spinner = Manager().Find<CLoadingUI>(QStringLiteral("loading_init"))) {
        spinner->Start();
    }
    ShowWindow(true, true);
}

intptr_t WinInitLoad::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_InitLoad_OK && !loadingDone_) {
        OnLoadingDone();
    }
    return WinDuiBase::HandleMessage(message, wParam, lParam);
}

void WinInitLoad::OnLoadingDone() {
    const auto start = std::chrono::steady_clock::now();
    loadingDone_ = true;
    // The probe's result becomes the source kind here, on the UI thread, before the main
    // window's first paint looks at it.
    mainWindow_.AdoptStartupProbe(wifiCameraAnswered_.load());
    ShowWindow(false);
    // The spinner is not seen again; its timer need not run for the rest of the process.
    if (auto* spinner = Manager().Find<CLoadingUI>(QStringLiteral("loading_init"))) {
        Manager().KillTimer(spinner, kLoadingTimerId);
    }
    mainWindow_.ShowWindow(true, true);
    if (QWidget* window = mainWindow_.Widget()) {
        if (window->isMinimized()) {
            mainWindow_.HandleMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        window->raise();
        window->activateWindow();
    }
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    std::fprintf(stderr, "WM_InitLoad_OK:%ld\n", static_cast<long>(elapsedMs));
}

}  // namespace orvx
