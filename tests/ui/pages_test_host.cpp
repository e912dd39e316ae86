/*
 * Hosts the main dialog skin in a test window with the setting, help and tell-us page handlers and
 * a bare NotifyPump for home, each under its virtual-window name, and replaces the main window's
 * side effects with recorders. The folder chooser takes its answers from browseAnswers, and URL
 * opens and format changes are appended to public vectors. HandleMessage logs page switches and
 * WiFi-apply posts before passing every message on. A test calls Open first, which waits for the
 * window-init notification to apply the saved language and load the settings. Click, Type and
 * FocusInAndOut then drive controls found by name, and Drain runs posted messages.
 */
#include "pages_test_host.h"

#include <algorithm>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include "app/core/application.h"
#include "base/window_messages.h"
#include "kit/basic_controls.h"
#include "kit/edit.h"
#include "ui/controls/child_layout_ex_ui.h"
#include "ui/pages/main_window_pages.h"

namespace orvx {

PagesTestHost::PagesTestHost()
    : settingPage_(*this, Application::Instance(),
                   [this](const QString& title) -> std::optional<QString> {
                       // The title is recorded before answering, so a test can check that the
                       // chooser was asked even when it cancels.
                       browseTitles.push_back(title);
                       // An empty queue and an empty front string both cancel, and an empty front
                       // is still consumed so later answers keep their order: answers {"", "/v"}
                       // give nullopt on the first call and "/v" on the second.
                       if (browseAnswers.empty() || browseAnswers.front().isEmpty()) {
                           if (!browseAnswers.empty()) {
                               browseAnswers.pop_front();
                           }
                           return std::nullopt;
                       }
                       const QString answer = browseAnswers.front();
                       browseAnswers.pop_front();
                       return answer;
                   }),
      helpPage_(&Manager()),
      tellUsPage_(&Manager(), [this](const QUrl& url) {
          // Every URL is reported as opened, and nothing is launched.
          openedUrls.push_back(url);
          return true;
      }) {
    // The destructor removes the same four names before DestroyWindow, while these page members
    // still exist.
    AddVirtualWnd(QStringLiteral("vw_home"), &homePage_);
    AddVirtualWnd(QStringLiteral("vw_setting"), &settingPage_);
    AddVirtualWnd(QStringLiteral("vw_help"), &helpPage_);
    AddVirtualWnd(QStringLiteral("vw_tellus"), &tellUsPage_);
    settingPage_.SetFormatChanger(
        [this](const std::u16string& label) { changedFormats.push_back(label); });

    // The language is applied before the settings load, and initialised_ is set last, so Open's
    // wait ends only after both steps.
    OnNotify(QLatin1String(notify::kWindowInit), [this](Notification&) {
        ApplyLanguage(Manager(), LanguageFromSetting(Application::Instance().Settings().language),
                      Application::Instance(), false);
        settingPage_.LoadSettings();
        initialised_ = true;
    });
    // The main window's answer to the language radios.
    OnNotify(QLatin1String(notify::kSelectChanged), [this](Notification& notification) {
        // Notifications from senders that are not UiOption, and from options that are not
        // selected, are ignored.
        auto* option = dynamic_cast<UiOption*>(notification.sender);
        if (option == nullptr || !option->IsSelected()) {
            return;
        }
        // An option with any other name falls through without applying or saving.
        if (option->Name() == QLatin1String("chk_Chinese")) {
            ApplyLanguage(Manager(), UiLanguage::Chinese, Application::Instance(), false);
            Application::Instance().SaveSettings();
        } else if (option->Name() == QLatin1String("chk_English")) {
            ApplyLanguage(Manager(), UiLanguage::English, Application::Instance(), false);
            Application::Instance().SaveSettings();
        }
    });
}

PagesTestHost::~PagesTestHost() {
    RemoveVirtualWnd(QStringLiteral("vw_home"));
    RemoveVirtualWnd(QStringLiteral("vw_setting"));
    RemoveVirtualWnd(QStringLiteral("vw_help"));
    RemoveVirtualWnd(QStringLiteral("vw_tellus"));
    DestroyWindow();
}

UiControl* PagesTestHost::CreateControl(const QString& tag) {
    if (tag == QLatin1String("ChildLayoutEx")) {
        return new CChildLayoutExUI();
    }
    return nullptr;
}

intptr_t PagesTestHost::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_SWITCH_PAGE:
            // wParam carries the page index, which is logged before the setting page's handler
            // runs.
            switchedPages.push_back(static_cast<int32_t>(wParam));
            HandlePageMessage(Manager(), settingPage_, message, wParam);
            break;
        case WM_FORMATS_READY:
            HandlePageMessage(Manager(), settingPage_, message, wParam);
            break;
        // A WiFi apply is only counted here, never acted on.
        case WM_APPLY_WIFI:
            ++applyWifiPosted;
            break;
        default:
            break;
    }
    // Every message, whether handled above or not, still reaches the base class.
    return WinDuiBase::HandleMessage(message, wParam, lParam);
}

bool PagesTestHost::Open() {
    if (!Create(nullptr, QStringLiteral("ORVX pages test"))) {
        return false;
    }
    ShowWindow(true, true);
    if (!QTest::qWaitForWindowExposed(Widget())) {
        return false;
    }
    (void)QTest::qWaitFor([this] { return initialised_; }, 5000);
    Manager().FlushLayout(true);
    return initialised_;
}

bool PagesTestHost::Click(const QString& name) {
    UiControl* control = Manager().FindControl(name);
    if (control == nullptr) {
        return false;
    }
    // The layout is flushed first so that rect().center() comes from the current geometry.
    Manager().FlushLayout(true);
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
    return true;
}

bool PagesTestHost::Type(const QString& name, const QString& text) {
    auto* edit = Manager().Find<UiEdit>(name);
    if (edit == nullptr) {
        return false;
    }
    // The edit is cleared first, so the text replaces the old content instead of being appended to
    // it.
    edit->LineEdit()->clear();
    // Only text whose UTF-16 units are all below 0x80 is typed key by key. Empty text counts as
    // ASCII and types nothing.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        QTest::keyClicks(edit->LineEdit(), text);
    } else {
        // Chinese arrives through an input method, as a committed string.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(edit->LineEdit(), &commit);
    }
    return true;
}

bool PagesTestHost::FocusInAndOut(const QString& name) {
    auto* edit = Manager().Find<UiEdit>(name);
    if (edit == nullptr) {
        return false;
    }
    // The window is activated first so the focus change raises real focus events. The result of
    // the activation wait is ignored.
    Widget()->activateWindow();
    (void)QTest::qWaitForWindowActive(Widget(), 2000);
    edit->LineEdit()->setFocus(Qt::MouseFocusReason);
    // Each processEvents call delivers the focus change before the next step.
    QCoreApplication::processEvents();
    edit->LineEdit()->clearFocus();
    QCoreApplication::processEvents();
    return true;
}

void PagesTestHost::Drain() {
    // Five passes let events posted while earlier ones are handled also run, up to five rounds
    // deep.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace orvx
