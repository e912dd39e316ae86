// The viewer from the keyboard, through the real windows (offscreen) and the camera simulator:
// the shortcuts, Tab to the record and snapshot buttons, tooltips and accessible names in both
// languages, and Qt's own dialogs in Chinese and in the dark skin.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <memory>

#include "app/core/application.h"
#include "app/main_window_shortcuts.h"
#include "app/viewer.h"
#include "app/win_init_load.h"
#include "app/win_main_dlg.h"
#include "base/text.h"
#include "capture/fakecam/fake_cameras.h"
#include "kit/basic_controls.h"
#include "tools/camsim/camera_simulator.h"
#include "ui/pages/control_tips.h"
#include "ui/pages/main_window_pages.h"
#include "viewer_scenario.h"
#include "viewer_test_support.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;

class ViewerKeyboard : public test::ViewerScenario {
protected:
    // Waits until three pictures were painted, so the live view runs before any key, and makes the
    // main window active so the keys QTest sends reach its shortcuts.
    void SetUp() override {
        ViewerScenario::SetUp();
        simulator_ = test::StartSimulator();
        StartViewer(simulator_->Url());
        ASSERT_TRUE(PumpUntil([&] { return Main().Display().PicturesPainted() >= 3; }));
        QApplication::setActiveWindow(Main().Widget());
    }

    // The viewer session ends before the simulator it is connected to.
    void TearDown() override {
        ViewerScenario::TearDown();
        simulator_.reset();
    }

    // Sends the key where a real keypress would go, the focused widget or else the main window,
    // then serves 20 ms of events so the handlers run before the next check.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target =
            QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : Main().Widget();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        PumpFor(20ms);
    }

    std::unique_ptr<camsim::CameraSimulator> simulator_;
};

TEST_F(ViewerKeyboard, ShortcutsRecordTakePicturesZoomAndSwitchFullScreen) {
    EXPECT_EQ(QApplication::focusWidget(), Main().Widget())
        << "the window, not its first button, has the focus at start";
    Key(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(Find<UiOption>("opt_video")->IsSelected());
    ASSERT_TRUE(PumpUntil([&] { return Main().camera.wifi.IsRecording(); }));
    const std::string recording = WideToAnsi(Main().recordPath);
    // Ten more frames shown after recording began give the file enough pictures for the ffprobe
    // count of at least 3.
    const uint64_t shown = Main().Display().FramesShown();
    ASSERT_TRUE(PumpUntil([&] { return Main().Display().FramesShown() >= shown + 10; }));
    // The second Ctrl+R stops recording at once: the option and the camera state are checked
    // without waiting.
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(Find<UiOption>("opt_video")->IsSelected());
    EXPECT_FALSE(Main().camera.wifi.IsRecording());
    EXPECT_GE(test::FfprobeFrameCount(recording), 3);

    Key(Qt::Key_Space);
    // Waits until a JPEG exists and the snapshot is no longer pending.
    EXPECT_TRUE(PumpUntil([&] {
        return !test::FilesIn(folder_ / "picture", ".jpg").empty() &&
               !Main().camera.wifi.IsSnapshotPending();
    })) << "Space takes a picture";

    // Ctrl+= and Ctrl++ both zoom in, 0 to 1 to 2, and Ctrl+- steps back to 1; this relies on the
    // zoom starting at 0.
    Key(Qt::Key_Equal, Qt::ControlModifier);
    Key(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(Main().zoomLevel.load(), 2);
    Key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(Main().zoomLevel.load(), 1);
    // From step 1, kMaxShortcutZoomStep + 3 presses overshoot the last step by 4, and the level
    // must stop there.
    for (int i = 0; i < kMaxShortcutZoomStep + 3; ++i) {
        Key(Qt::Key_Plus, Qt::ControlModifier);
    }
    EXPECT_EQ(Main().zoomLevel.load(), kMaxShortcutZoomStep) << "zoom stops at its last step";
    Key(Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(Main().zoomLevel.load(), 0);
    Key(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(Main().zoomLevel.load(), 0) << "no zoom below the whole picture";

    // Full screen goes together with isMaximized and the btn_max user data "1"; Escape undoes all
    // three, and a second Escape, with nothing left to undo, leaves the window open.
    Key(Qt::Key_F11);
    EXPECT_TRUE(PumpUntil([&] { return Main().Widget()->isFullScreen(); }));
    EXPECT_TRUE(Main().isMaximized) << "the large layout goes with full screen";
    EXPECT_EQ(Find("btn_max")->UserData(), "1");
    Key(Qt::Key_Escape);
    EXPECT_TRUE(PumpUntil([&] { return !Main().Widget()->isFullScreen(); }));
    EXPECT_FALSE(Main().isMaximized);
    EXPECT_EQ(Find("btn_max")->UserData(), "0");
    Key(Qt::Key_Escape);
    EXPECT_TRUE(Main().Widget()->isVisible()) << "Escape does not close the main window";
}

TEST_F(ViewerKeyboard, TabReachesTheRecordAndSnapshotButtonsEnterPressesThemSpaceTakesAPicture) {
    Main().Widget()->setFocus();
    QStringList reached;
    // At most 40 Tab presses, ending early once both buttons were reached; each focused
    // UiControl's name is collected and other widgets are passed over.
    for (int i = 0; i < 40 && !(reached.contains("opt_video") && reached.contains("opt_picture"));
         ++i) {
        Key(Qt::Key_Tab);
        if (auto* control = dynamic_cast<UiControl*>(QApplication::focusWidget())) {
            reached << control->Name();
        }
    }
    ASSERT_TRUE(reached.contains("opt_video")) << reached.join(' ').toStdString();
    ASSERT_TRUE(reached.contains("opt_picture")) << reached.join(' ').toStdString();

    for (const char* focused : {"opt_video", "opt_home", "opt_gallery"}) {
        SCOPED_TRACE(focused);
        // The picture folder is emptied first, so a new JPEG there proves this press took it;
        // opt_video staying unselected shows the focused button itself was not pressed.
        fs::remove_all(folder_ / "picture");
        Find(focused)->setFocus(Qt::TabFocusReason);
        Key(Qt::Key_Space);
        EXPECT_FALSE(Find<UiOption>("opt_video")->IsSelected()) << "Space presses no button";
        EXPECT_TRUE(PumpUntil([&] {
            return !test::FilesIn(folder_ / "picture", ".jpg").empty() &&
                   !Main().camera.wifi.IsSnapshotPending();
        })) << "Space takes a picture wherever the focus is";
    }
    EXPECT_TRUE(VideoShown()) << "Space opened no other page";
    Find("opt_video")->setFocus(Qt::TabFocusReason);
    // Return toggles the focused opt_video: the first press selects it, the second clears it.
    Key(Qt::Key_Return);
    EXPECT_TRUE(Find<UiOption>("opt_video")->IsSelected()) << "Enter presses the focused button";
    Key(Qt::Key_Return);
    EXPECT_FALSE(Find<UiOption>("opt_video")->IsSelected());
}

TEST_F(ViewerKeyboard, IconButtonsHaveTooltipsAndEveryControlANameInBothLanguages) {
    for (const UiLanguage language : {UiLanguage::English, UiLanguage::Chinese}) {
        ApplyLanguage(Main().Manager(), language, Application::Instance(),
                      Application::Instance().videoDevicesUnreadable);
        // Each ControlTips entry is checked in each language: its control must exist and carry the
        // expected accessible name and, where the entry has a tooltip, the text TipText gives for
        // that language.
        for (const ControlTip& tip : ControlTips()) {
            const QString name = QString::fromStdU16String(std::u16string(tip.control));
            SCOPED_TRACE(name.toStdString());
            UiControl* control = Main().Manager().FindControl(name);
            ASSERT_NE(control, nullptr);
            const std::u16string_view expected =
                language == UiLanguage::Chinese ? tip.chinese : tip.english;
            EXPECT_EQ(control->accessibleName().toStdU16String(), expected);
            if (tip.tooltip) {
                EXPECT_EQ(control->toolTip().toStdU16String(), TipText(tip, language));
            }
        }
    }
    // Every icon button the window shows (an image, no text) explains itself, in Chinese too.
    int iconButtons = 0;
    // Counts the visible UiButtons shown by an image alone; each must carry a tooltip.
    for (QWidget* widget : Main().Widget()->findChildren<QWidget*>()) {
        auto* button = dynamic_cast<UiButton*>(widget);
        if (button != nullptr && button->IsVisible() && button->Text().isEmpty() &&
            !button->NormalImage().isEmpty()) {
            ++iconButtons;
            EXPECT_FALSE(button->toolTip().isEmpty())
                << button->Name().toStdString() << " has no tooltip (add it to ControlTips)";
        }
    }
    EXPECT_GE(iconButtons, 11) << "header, record, snapshot and folder buttons";
    // These run while Chinese is still applied, the last language of the loop; English is applied
    // again below for the English texts.
    EXPECT_EQ(Find("opt_video")->toolTip(), QString::fromUtf8("开始或停止录像 (Ctrl+R)"));
    EXPECT_EQ(Find("btn_cfg_ok")->accessibleName(), QString::fromUtf8("确定"))
        << "text buttons are named by their text";
    ApplyLanguage(Main().Manager(), UiLanguage::English, Application::Instance(),
                  Application::Instance().videoDevicesUnreadable);
    EXPECT_EQ(Find("opt_picture")->toolTip(), "Take a picture (Space)");
    EXPECT_EQ(Find("btn_cfg_ok")->accessibleName(), "Confirm");
}

TEST_F(ViewerKeyboard, WithoutPermissionForTheVideoDevicesThePlaceholderSaysHowToGetAccess) {
    // The flag lives on the shared Application and ApplyLanguage reads it to choose btn_playbk's
    // text; it is cleared and English applied again before the checks, so later tests start from
    // the usual state.
    Application::Instance().videoDevicesUnreadable = true;
    ApplyLanguage(Main().Manager(), UiLanguage::English, Application::Instance(),
                  Application::Instance().videoDevicesUnreadable);
    const QString english = Find("btn_playbk")->Text();
    ApplyLanguage(Main().Manager(), UiLanguage::Chinese, Application::Instance(),
                  Application::Instance().videoDevicesUnreadable);
    const QString chinese = Find("btn_playbk")->Text();
    Application::Instance().videoDevicesUnreadable = false;
    ApplyLanguage(Main().Manager(), UiLanguage::English, Application::Instance(),
                  Application::Instance().videoDevicesUnreadable);
    EXPECT_TRUE(english.startsWith("No permission to open the camera")) << english.toStdString();
    EXPECT_TRUE(english.contains(" video ") && english.contains("sudo adduser"));
    EXPECT_TRUE(chinese.contains(QString::fromUtf8("没有打开摄像头的权限")));
    // With the flag cleared, the same button shows the ordinary placeholder.
    EXPECT_EQ(Find("btn_playbk")->Text(), "Please connect camera") << "only when access fails";
}

TEST_F(ViewerKeyboard, QtsOwnDialogsSpeakChineseAndFollowTheDarkSkin) {
    // The Chinese button texts checked below need Qt's own Chinese translations installed.
    ASSERT_TRUE(
        QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_CN.qm"))
        << "Qt's translations are missing (scripts/setup installs qt6-translations-l10n)";
    ApplyLanguage(Main().Manager(), UiLanguage::Chinese, Application::Instance(),
                  Application::Instance().videoDevicesUnreadable);
    {
        // Scoped so this box is gone before the English one is built.
        QMessageBox box(QMessageBox::NoIcon, "t", "x", QMessageBox::Ok | QMessageBox::Cancel,
                        Main().Widget());
        EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QString::fromUtf8("确定"));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
        box.ensurePolished();  // the application's palettes reach a widget when it is polished
        // A window colour lightness under 60 and a text lightness over 200, out of 255, tell a
        // dark palette with light text from a mid grey one.
        EXPECT_LT(box.palette().color(QPalette::Window).lightness(), 60) << "dark, not grey";
        EXPECT_GT(box.palette().color(QPalette::WindowText).lightness(), 200);
    }
    ApplyLanguage(Main().Manager(), UiLanguage::English, Application::Instance(),
                  Application::Instance().videoDevicesUnreadable);
    QMessageBox box(QMessageBox::NoIcon, "t", "x", QMessageBox::Ok, Main().Widget());
    // Any '&' mnemonic marker is removed before comparing.
    EXPECT_EQ(box.button(QMessageBox::Ok)->text().remove('&'), "OK");
}

}  // namespace
}  // namespace orvx
