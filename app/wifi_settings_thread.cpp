// WinMainDlg: sending the WiFi name and password to the camera (WM_APPLY_WIFI). Each request
// runs on its own thread; wifiSetLock lets one request and its result box run at a time, so
// further requests wait until the user has closed the previous box.

#include <QMessageBox>

#include "app/core/application.h"
#include "app/win_main_dlg.h"
#include "base/named_thread.h"
#include "base/qt_text.h"
#include "base/window_messages.h"
#include "ui/pages/language_texts.h"

namespace orvx {

namespace {

void ShowWifiResultBox(QWidget* owner, bool succeeded, UiLanguage language) {
    const MessageBoxText text = WifiResultMessage(succeeded, language);
    QMessageBox box(QMessageBox::NoIcon, ToQString(text.caption), ToQString(text.text),
                    QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("wifi_result_box"));
    box.exec();
}

}  // namespace

void WinMainDlg::StartWifiSettingsThread() {
    if (ending_) {
        return;
    }
    JoinWifiSettingsThreads(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread = StartNamedThread("orvx-wifiset", [this, finished] {
        try {
            std::lock_guard guard(wifiSetLock);
            if (!wifiSettingsCall_->IsCancelled()) {
                const SettingsValues settings = Application::Instance().Settings();
                const bool succeeded =
                    camera.wifi.SetWifi(settings.wifiName, settings.wifiPassword);
                wifiSettingsCall_->Run([this, succeeded] {
                    const UiLanguage language =
                        LanguageFromSetting(Application::Instance().Settings().language);
                    ShowWifiResultBox(Widget(), succeeded, language);
                });
            }
        } catch (...) {
        }
        finished->store(true);
    });
    wifiSettingsThreads_.push_back({std::move(thread), std::move(finished)});
}

void WinMainDlg::JoinWifiSettingsThreads(bool all) {
    for (auto it = wifiSettingsThreads_.begin(); it != wifiSettingsThreads_.end();) {
        if (all || it->finished->load()) {
            it->thread.join();
            it = wifiSettingsThreads_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace orvx
