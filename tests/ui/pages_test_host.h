// A small main window for the page tests: "WinMainDlg.xml" with the four pages, the real page
// handlers registered under their virtual-window names, and the few main-window answers the
// pages rely on (page switch, format list, language radios). It records what the pages ask of
// the main window instead of starting cameras.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "kit/win_dui_base.h"
#include "ui/pages/help_pages.h"
#include "ui/pages/page_setting.h"

namespace orvx {

class UiControl;

class PagesTestHost : public WinDuiBase {
public:
    PagesTestHost();
    ~PagesTestHost() override;

    QString GetSkinFile() const override { return QStringLiteral("WinMainDlg.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("ORVX_PagesTestHost"); }
    UiControl* CreateControl(const QString& tag) override;
    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // Creates, shows and waits until the window is exposed and initialised. False on failure.
    bool Open();

    // Clicks the control named `name` with the mouse (it must be on the visible page).
    // Returns false when there is no such control.
    bool Click(const QString& name);
    // Gives the edit `name` the text, as if typed.
    bool Type(const QString& name, const QString& text);
    // Moves the keyboard focus into the edit `name` and out again ("killfocus").
    bool FocusInAndOut(const QString& name);
    // Lets queued (posted) messages run.
    static void Drain();

    PageSetting& SettingPage() { return settingPage_; }
    template <typename T>
    T* Find(const QString& name) {
        return Manager().Find<T>(name);
    }

    // What the pages asked for.
    int applyWifiPosted = 0;
    std::vector<int32_t> switchedPages;
    std::vector<std::u16string> changedFormats;
    std::vector<QUrl> openedUrls;
    std::vector<QString> browseTitles;
    std::deque<QString> browseAnswers;  // next answers of the chooser; "" cancels

private:
    NotifyPump homePage_;
    PageSetting settingPage_;
    PageHelp helpPage_;
    PageTellUs tellUsPage_;
    bool initialised_ = false;
};

}  // namespace orvx
