// WinInitLoad: the small loading window ("WinInitLoad", "InitLoading.xml") with its spinner,
// shown while a loading thread probes once for a WiFi camera. When the probe is over the
// loading thread sends WM_InitLoad_OK; the window then hides itself, hands the probe's result
// to the main window and shows it, and writes "WM_InitLoad_OK:<ms>" to standard error.
//
// Owner thread: the UI thread. The loading thread only probes and sends the message.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "kit/win_dui_base.h"

namespace orvx {

class WinMainDlg;

class WinInitLoad : public WinDuiBase {
public:
    // probe runs on the loading thread: true when a WiFi camera answered.
    WinInitLoad(WinMainDlg& mainWindow, std::function<bool()> probe);
    // Waits for the loading thread (its message is dropped once the window is gone).
    ~WinInitLoad() override;

    QString GetWindowClassName() const override { return QStringLiteral("WinInitLoad"); }
    QString GetSkinFile() const override { return QStringLiteral("InitLoading.xml"); }
    UiControl* CreateControl(const QString& tag) override;
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Creates the window (hidden) and centres it. false when the layout cannot be built.
    bool CreateLoadingWindow();
    // Starts the loading thread and the spinner, then shows the window with focus.
    void ShowLoading();

    bool LoadingDone() const { return loadingDone_; }

private:
    void OnLoadingDone();

    WinMainDlg& mainWindow_;
    std::function<bool()> probe_;
    std::atomic<bool> wifiCameraAnswered_{false};
    bool loadingDone_ = false;
    std::thread loadingThread_;
};

}  // namespace orvx
