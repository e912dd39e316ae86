// Notifications from real controls: clicks, selection, radio groups, focus, timers, lists, and
// their routing through virtual windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <vector>

#include "kit/basic_controls.h"
#include "kit/edit.h"
#include "kit/list.h"
#include "test_window.h"

namespace orvx {
namespace {

using test::Drain;
using test::TestWindow;

// One recorded notification: the pump label given to Recorder, the notification type, the sender's
// name (empty when there is no sender) and the two parameters.
struct Seen {
    QString pump;
    QString type;
    QString sender;
    uintptr_t wParam;
    intptr_t lParam;
};

// The form window with a page pump registered as "vw_page" that takes only "click".
class FormWindow : public ::testing::Test {
protected:
    // The window recorder is registered for each type the tests check, while the page pump takes
    // only "click". Other types raised by controls in the page therefore fall through to the
    // window.
    void SetUp() override {
        ASSERT_TRUE(window.Create(nullptr, QStringLiteral("form")));
        for (const char* type : {"click", "selectchanged", "killfocus", "setfocus", "timer",
                                 "itemselect", "textchanged", "windowinit"}) {
            window.OnNotify(QString::fromLatin1(type), Recorder(QStringLiteral("window")));
        }
        page.OnNotify(QStringLiteral("click"), Recorder(QStringLiteral("page")));
        ASSERT_TRUE(window.AddVirtualWnd(QStringLiteral("vw_page"), &page));
        window.ShowWindow();
        // Waiting for exposure and activation lets real mouse clicks and focus changes reach the
        // controls.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
        window.Widget()->setFocus();
        Drain();
        // Notifications raised during startup are discarded, so each test sees only its own.
        seen.clear();
    }

    NotifyPump::Handler Recorder(const QString& pump) {
        // The returned handler copies the pump label, so one helper serves both pumps.
        return [this, pump](Notification& n) {
            seen.push_back({pump, n.type, n.sender != nullptr ? n.sender->Name() : QString(),
                            n.wParam, n.lParam});
        };
    }

    template <typename T = UiControl>
    T* Get(const char* name) {
        // Find<T> yields null when the name is missing or the control is not a T, and the EXPECT
        // reports which name.
        T* control = window.Manager().Find<T>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    void Click(const char* name) {
        UiControl* control = Get(name);
        // Clicks the centre of the control in its own coordinates; Drain then delivers the queued
        // notifications.
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        Drain();
    }

    // Formats each record as type@sender>pump, e.g. "click@btn_ok>window", so whole sequences
    // compare in one check.
    std::vector<std::string> Types() const {
        std::vector<std::string> types;
        for (const Seen& s : seen) {
            types.push_back(
                (s.type + QLatin1Char('@') + s.sender + QLatin1Char('>') + s.pump).toStdString());
        }
        return types;
    }

    TestWindow window{QStringLiteral("form.xml")};
    NotifyPump page;
    std::vector<Seen> seen;
};

TEST_F(FormWindow, RaisesWindowInitOnceAfterTheFirstPaint) {
    TestWindow fresh(QStringLiteral("form.xml"), QStringLiteral("Fresh"));
    int inits = 0;
    fresh.OnNotify(QStringLiteral("windowinit"), [&](Notification& n) {
        ++inits;
        // windowinit is raised with the root control as its sender.
        EXPECT_EQ(n.sender, fresh.Manager().Root());
    });
    ASSERT_TRUE(fresh.Create(nullptr, QStringLiteral("fresh")));
    Drain();
    EXPECT_EQ(inits, 0);  // not before it is shown
    fresh.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.Widget()));
    Drain();
    // The forced repaint checks that a later paint raises no second windowinit.
    fresh.Widget()->repaint();
    Drain();
    EXPECT_EQ(inits, 1);
}

TEST_F(FormWindow, RoutesToTheVirtualWindowPumpThenToTheWindowMap) {
    // Focus starts in edt_a, so the first click below ends it with a killfocus.
    Get<UiEdit>("edt_a")->LineEdit()->setFocus();
    Drain();
    seen.clear();
    Click("btn_in_page");  // a click elsewhere ends the edit's focus  // the page pump has "click"
    Click("btn_ok");       // outside the page: the window
    auto* pageEdit = Get<UiEdit>("edt_in_page");
    pageEdit->LineEdit()->setFocus();
    Drain();
    Get<UiEdit>("edt_a")->LineEdit()->setFocus();  // the page pump has no "killfocus"
    Drain();
    // Focus loss comes before the click. The page's click goes to the page pump, and every focus
    // change goes to the window because the page pump lacks those types.
    const std::vector<std::string> expected = {
        "killfocus@edt_a>window",      "click@btn_in_page>page",       "click@btn_ok>window",
        "setfocus@edt_in_page>window", "killfocus@edt_in_page>window", "setfocus@edt_a>window",
    };
    EXPECT_EQ(Types(), expected);
}

TEST_F(FormWindow, StampsTheNearestVirtualWindowName) {
    Notification n;
    window.OnNotify(QStringLiteral("probe"), [&](Notification& got) { n = got; });
    // The page pump has no "probe" handler, so the notification reaches the window map, and n
    // keeps a copy with the stamped name.
    Get("btn_in_page")->SendNotify(QStringLiteral("probe"));
    EXPECT_EQ(n.virtualWnd, QStringLiteral("vw_page"));
    Get("btn_ok")->SendNotify(QStringLiteral("probe"));
    EXPECT_EQ(n.virtualWnd, QString());
}

TEST_F(FormWindow, ClickArrivesBeforeACheckBoxToggles) {
    auto* box = Get<UiCheckBox>("chk_free");
    // Starts true, so the check fails if no click notification for the box arrives at all.
    bool selectedDuringClick = true;
    window.OnNotify(QStringLiteral("click"), [&](Notification& n) {
        if (n.sender == box) {
            selectedDuringClick = box->IsSelected();
        }
    });
    Click("chk_free");
    EXPECT_FALSE(selectedDuringClick);
    EXPECT_TRUE(box->IsSelected());
    Click("chk_free");
    EXPECT_FALSE(box->IsSelected());
}

TEST_F(FormWindow, SelectsOneOptionOfARadioGroup) {
    auto* r1 = Get<UiCheckBox>("r1");
    auto* r2 = Get<UiCheckBox>("r2");
    ASSERT_TRUE(r1->IsSelected());
    Click("r2");
    EXPECT_TRUE(r2->IsSelected());
    EXPECT_FALSE(r1->IsSelected());
    // One click on r2 yields the click first, then the change on r1 as it loses selection, then
    // the change on r2.
    const std::vector<std::string> expected = {"click@r2>window", "selectchanged@r1>window",
                                               "selectchanged@r2>window"};
    EXPECT_EQ(Types(), expected);
    seen.clear();
    Click("r2");  // a selected radio stays selected and raises no change
    EXPECT_TRUE(r2->IsSelected());
    EXPECT_EQ(Types(), std::vector<std::string>{"click@r2>window"});
    // With the second argument false, r1 is selected and r2 cleared without any notification, so
    // seen still holds only the earlier click.
    r1->Selected(true, false);  // quietly
    EXPECT_FALSE(r2->IsSelected());
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(FormWindow, DisabledOrHiddenButtonsRaiseNoClick) {
    auto* button = Get<UiButton>("btn_ok");
    button->SetEnabled(false);
    Click("btn_ok");
    button->SetEnabled(true);
    button->SetVisible(false);
    // A hidden button's Activate returns false and raises nothing; together with the disabled
    // click, seen must stay empty.
    EXPECT_FALSE(button->Activate());
    EXPECT_TRUE(seen.empty());
}

TEST_F(FormWindow, TabMovesBetweenEditsAndMasksPasswords) {
    auto* a = Get<UiEdit>("edt_a");
    auto* b = Get<UiEdit>("edt_b");
    EXPECT_EQ(a->TipValue(), QStringLiteral("WiFi name"));
    EXPECT_TRUE(b->IsPasswordMode());
    EXPECT_EQ(b->LineEdit()->echoMode(), QLineEdit::Password);
    a->setFocus();  // the control hands focus to its line edit
    Drain();
    EXPECT_TRUE(a->LineEdit()->hasFocus());
    QTest::keyClick(a->LineEdit(), Qt::Key_Tab);
    Drain();
    EXPECT_TRUE(b->LineEdit()->hasFocus());
    QTest::keyClicks(b->LineEdit(), QStringLiteral("1234"));
    EXPECT_EQ(b->Text(), QStringLiteral("1234"));
    // The line edit shows mask characters while Text returns what was typed.
    EXPECT_NE(b->LineEdit()->displayText(), QStringLiteral("1234"));
    b->SetText(QStringLiteral("abc"));
    EXPECT_EQ(b->Text(), QStringLiteral("abc"));
}

TEST_F(FormWindow, ControlTimersTickWithTheirIdUntilKilled) {
    UiControl* button = Get("btn_ok");
    ASSERT_TRUE(window.Manager().SetTimer(button, 18888, 10));
    // A zero period is rejected.
    EXPECT_FALSE(window.Manager().SetTimer(button, 1, 0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 10000));
    EXPECT_EQ(seen[0].type, QStringLiteral("timer"));
    EXPECT_EQ(seen[0].sender, QStringLiteral("btn_ok"));
    EXPECT_EQ(seen[0].wParam, 18888u);
    ASSERT_TRUE(window.Manager().KillTimer(button, 18888));
    Drain();
    seen.clear();
    // A witness with the same period: by its third tick a killed timer still running would
    // have ticked too.
    ASSERT_TRUE(window.Manager().SetTimer(button, 2, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, 10000));
    for (const Seen& s : seen) {
        EXPECT_EQ(s.wParam, 2u);
    }
    ASSERT_TRUE(window.Manager().KillTimer(button, 2));
    // TimerCount reaches 0 once both timers are killed.
    EXPECT_EQ(window.Manager().TimerCount(), 0);
}

TEST_F(FormWindow, ATimerMayKillItselfFromItsTick) {
    UiControl* button = Get("btn_ok");
    int ticks = 0;
    int witnessTicks = 0;
    window.OnNotify(QStringLiteral("timer"), [&](Notification& n) {
        if (n.wParam != 7) {
            ++witnessTicks;
            return;
        }
        ++ticks;
        // Killing the ticking timer from inside its own notification must stop it with no further
        // tick.
        window.Manager().KillTimer(n.sender, static_cast<int>(n.wParam));
    });
    ASSERT_TRUE(window.Manager().SetTimer(button, 7, 5));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 10000));
    // A witness with the same period: by its third tick the killed timer would have ticked
    // again.
    ASSERT_TRUE(window.Manager().SetTimer(button, 8, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessTicks >= 3; }, 10000));
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(window.Manager().KillTimer(button, 8));
}

TEST_F(FormWindow, ListSelectionRaisesItemSelectWithNewAndOldIndex) {
    auto* list = Get<UiList>("list");
    EXPECT_EQ(list->GetCurSel(), -1);
    ASSERT_TRUE(list->SelectItem(1));
    ASSERT_TRUE(list->SelectItem(3));  // below the visible part: scrolls into view
    // Index 9 is beyond the items, so the call fails and raises nothing; only two itemselect
    // notifications are recorded.
    EXPECT_FALSE(list->SelectItem(9));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].type, QStringLiteral("itemselect"));
    // wParam carries the new index 3 and lParam the previous one, 1.
    EXPECT_EQ(seen[1].wParam, 3u);
    EXPECT_EQ(seen[1].lParam, 1);
    Drain();
    EXPECT_GT(list->ScrollOffset(), 0);
    // Items keep the list's item height, 2 pixels apart (sepheight).
    EXPECT_EQ(list->ItemAt(1)->geometry().top() - list->ItemAt(0)->geometry().top(), 22);
    EXPECT_EQ(list->ItemAt(0)->height(), 20);

    seen.clear();
    auto* first = dynamic_cast<UiListLabelElement*>(list->ItemAt(0));
    // Placing the list again at its current geometry runs its layout once more before the quiet
    // selection.
    list->SetPos(list->geometry());
    list->SelectItem(0, false, false);  // quietly, scrolls back
    Drain();
    // A click inside item 1 selects it through the mouse and clears the first item's selection.
    QTest::mouseClick(list->ItemAt(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_FALSE(first->IsSelected());

    list->RemoveAll();
    EXPECT_EQ(list->Count(), 0);
    // Removing every item resets the selection to -1.
    EXPECT_EQ(list->GetCurSel(), -1);
    auto* item = new UiListLabelElement;
    item->SetText(QStringLiteral("USB camera"));
    ASSERT_TRUE(list->AddAt(item, 0));
    // Selection also works in a list that was emptied and refilled through AddAt.
    EXPECT_TRUE(list->SelectItem(0, false, true));
    EXPECT_EQ(list->ItemAt(0)->Text(), QStringLiteral("USB camera"));
}

TEST_F(FormWindow, ComboShowsTheSelectedItemsText) {
    auto* combo = Get<UiCombo>("combo");
    EXPECT_EQ(combo->Text(), QString());
    ASSERT_TRUE(combo->SelectItem(1));
    // The combo's text follows its selected item.
    EXPECT_EQ(combo->Text(), QStringLiteral("1280x720"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, QStringLiteral("itemselect"));
    EXPECT_EQ(seen[0].wParam, 1u);
    EXPECT_FALSE(combo->ItemAt(0)->isVisibleTo(combo));  // items live in the popup
    combo->RemoveAll();
    // RemoveAll clears both the selection and the shown text.
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(combo->Text(), QString());
}

TEST_F(FormWindow, ADisabledComboLooksDisabled) {
    auto* combo = Get<UiCombo>("combo");
    ASSERT_TRUE(combo->SelectItem(1));
    const QImage enabled = combo->grab().toImage();
    combo->SetEnabled(false);
    const QImage disabled = combo->grab().toImage();
    ASSERT_EQ(enabled.size(), disabled.size());
    // Away from the text, the background itself changes: greyed over.
    const QPoint corner(2, 2);
    // Both grabs have the same size, so the same pixel can be compared before and after disabling.
    EXPECT_NE(enabled.pixel(corner), disabled.pixel(corner));
}

}  // namespace
}  // namespace orvx
