// The window base: hit test, swallowed closes, Escape and Enter, modal runs.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include "kit/basic_controls.h"
#include "test_window.h"

namespace orvx {
namespace {

using test::Drain;
using test::TestWindow;

TEST(WindowHitTest, FollowsTheSizeBoxThenTheCaptionBand) {
    TestWindow window(QStringLiteral("sizing.xml"));
    ASSERT_TRUE(window.Create(nullptr, QStringLiteral("hit")));
    window.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    struct Row {
        const char* where;
        QPoint point;
        int expected;
    };
    // 400 x 300, size box 4 on every side, caption band the top 40 pixels.
    const Row rows[] = {
        {"top left corner", {1, 1}, HTTOPLEFT},
        {"top edge", {200, 1}, HTTOP},
        {"top right corner", {398, 2}, HTTOPRIGHT},
        {"left edge", {1, 150}, HTLEFT},
        {"right edge", {397, 150}, HTRIGHT},
        {"bottom left corner", {2, 298}, HTBOTTOMLEFT},
        {"bottom edge", {200, 297}, HTBOTTOM},
        {"bottom right corner", {399, 299}, HTBOTTOMRIGHT},
        {"caption, on the flexible spacer", {150, 20}, HTCAPTION},
        {"caption, on a label", {350, 20}, HTCAPTION},
        {"caption, on the layout's inset", {6, 6}, HTCAPTION},
        {"caption, on an option", {20, 20}, HTCLIENT},
        {"caption, on a button", {300, 25}, HTCLIENT},
        {"below the caption band", {150, 40}, HTCLIENT},
        {"client area", {200, 200}, HTCLIENT},
    };
    // SCOPED_TRACE names the row in any failure, and the loop goes on with the rest. With a
    // 4-pixel size box on a 400 by 300 window, x 396 to 399 is the right edge, so {398, 2}, also
    // in rows 0 to 3, is the top right corner. {6, 6} is past the box but inside the 40-pixel
    // band, so it is caption; {150, 40} is the first row under the band, so it is client.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.where);
        EXPECT_EQ(window.HitTest(row.point), row.expected);
    }
}

TEST(WindowHitTest, HasNoBordersWhileMaximised) {
    TestWindow window(QStringLiteral("sizing.xml"));
    ASSERT_TRUE(window.Create(nullptr, QStringLiteral("max")));
    window.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    // The maximise goes through the window's message handling, and the window manager applies it
    // later, so isMaximized is polled for up to 10 seconds.
    SendMessage(window.Handle(), WM_SYSCOMMAND, SC_MAXIMIZE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Widget()->isMaximized(); }, 10000));
    // A maximised window has nothing to resize, so the corner and the middle of the top edge must
    // stop giving size-box codes; any other code passes.
    EXPECT_NE(window.HitTest({1, 1}), HTTOPLEFT);
    EXPECT_NE(window.HitTest({window.Widget()->width() / 2, 1}), HTTOP);
    SendMessage(window.Handle(), WM_SYSCOMMAND, SC_RESTORE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Widget()->isMaximized(); }, 10000));
}

TEST(WindowClose, IsSwallowedUnlessTheProgramEndsAModalRun) {
    TestWindow window(QStringLiteral("modal.xml"));
    ASSERT_TRUE(window.Create(nullptr, QStringLiteral("main")));
    window.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    // close() returns false when the close event was ignored, and the raw QCloseEvent sent next
    // must be left unaccepted as well.
    EXPECT_FALSE(window.Widget()->close());  // what the window manager and Alt+F4 do
    QCloseEvent event;
    QCoreApplication::sendEvent(window.Widget(), &event);
    EXPECT_FALSE(event.isAccepted());
    // A posted WM_CLOSE, Escape and Enter end only a modal run; outside one, Drain lets all three
    // be handled, and the window must still be shown and created.
    PostMessage(window.Handle(), WM_CLOSE, 0);
    QTest::keyClick(window.Widget(), Qt::Key_Escape);
    QTest::keyClick(window.Widget(), Qt::Key_Return);
    Drain();
    EXPECT_TRUE(window.Widget()->isVisible());
    EXPECT_TRUE(window.IsCreated());
}

// An owner window and a dialog over it, the dialog run modally.
class ModalRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(owner.Create(nullptr, QStringLiteral("owner")));
        owner.ShowWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.Widget()));
        ASSERT_TRUE(dialog.Create(&owner, QStringLiteral("WinSelectDev")));
    }

    // Runs `during` once the modal loop is running, then the modal run itself.
    int RunWith(std::function<void()> during) {
        // RunModal blocks until its loop ends, so a zero-delay timer is the way to act inside the
        // run: it fires from the modal loop, records the owner's enabled state and the dialog's
        // visibility, then calls during.
        QTimer::singleShot(0, [this, during] {
            ownerEnabledDuringRun = owner.Widget()->isEnabled();
            dialogShownDuringRun = dialog.Widget() != nullptr && dialog.Widget()->isVisible();
            during();
        });
        return dialog.RunModal();
    }

    TestWindow owner{QStringLiteral("sizing.xml"), QStringLiteral("Owner")};
    TestWindow dialog{QStringLiteral("modal.xml"), QStringLiteral("WinSelectDev")};
    // Both flags start at the values a failed run would give, so a timer that never fired makes
    // the checks fail.
    bool ownerEnabledDuringRun = true;
    bool dialogShownDuringRun = false;
};

TEST_F(ModalRun, ReturnsTheWParamOfThePostedClose) {
    const int result =
        RunWith([this] { PostMessage(dialog.Handle(), WM_CLOSE, static_cast<uintptr_t>(-1)); });
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(ownerEnabledDuringRun);
    EXPECT_TRUE(dialogShownDuringRun);
    EXPECT_TRUE(owner.Widget()->isEnabled());
    EXPECT_FALSE(dialog.IsCreated());  // the run destroys the window
    EXPECT_EQ(dialog.Handle(), kNoWindow);
}

TEST_F(ModalRun, EndsWithOneOnEscapeAndIgnoresEnter) {
    const int result = RunWith([this] {
        QTest::keyClick(dialog.Widget(), Qt::Key_Return);
        QTest::keyClick(dialog.Widget(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(owner.Widget()->isEnabled());
}

TEST_F(ModalRun, EndsFromAButtonHandlerThatPostsTheClose) {
    // Registered before the run, the handler posts WM_CLOSE with 3 only when btn_done sends the
    // click, so the result proves the click reached it.
    dialog.OnNotify(QStringLiteral("click"), [this](Notification& n) {
        if (n.sender->Name() == QLatin1String("btn_done")) {
            PostMessage(dialog.Handle(), WM_CLOSE, 3);
        }
    });
    const int result = RunWith([this] {
        UiControl* button = dialog.FindControl(QStringLiteral("btn_done"));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    });
    EXPECT_EQ(result, 3);
}

TEST_F(ModalRun, IgnoresTheWindowManagersClose) {
    const int result = RunWith([this] {
        // The window manager's close is ignored during the run; 10 ms later the dialog must still
        // be visible, and only the posted close with 2 ends the run.
        dialog.Widget()->close();
        QTimer::singleShot(10, [this] {
            EXPECT_TRUE(dialog.Widget()->isVisible());
            PostMessage(dialog.Handle(), WM_CLOSE, 2);
        });
    });
    EXPECT_EQ(result, 2);
}

TEST_F(ModalRun, EndsOnAQuitAndPassesItOn) {
    int modalResult = 0;
    // The modal run starts inside the application's loop. PostQuitMessage(7) ends the run with 7
    // and is passed on, so exec also returns 7; a swallowed quit would leave exec running and the
    // test hanging.
    QTimer::singleShot(0, [&] { modalResult = RunWith([] { PostQuitMessage(7); }); });
    // The application's own loop stands in for the program's message loop.
    const int applicationResult = QCoreApplication::exec();
    EXPECT_EQ(modalResult, 7);
    EXPECT_EQ(applicationResult, 7);
    EXPECT_TRUE(owner.Widget()->isEnabled());
    EXPECT_FALSE(dialog.IsCreated());
}

TEST_F(ModalRun, EndsWithZeroWhenTheWindowIsDestroyed) {
    // Destroying the window from inside the run ends it with 0 and still re-enables the owner.
    const int result = RunWith([this] { dialog.DestroyWindow(); });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(owner.Widget()->isEnabled());
}

}  // namespace
}  // namespace orvx
