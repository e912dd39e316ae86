// The viewer's modal windows under a real window manager (openbox on Xvfb, started for each
// test by with_window_manager.sh): the camera picker, the annotator and the settings page's
// folder chooser stay above the main window and reachable while the main window is clicked,
// the window manager sees them as transients of the main window, the main window is active
// and holds the focus again when they close, and every key of the main window then does what
// the user guide says. Input goes through the X server (xdotool), as a user's would.
//
// ORVX_SCREENSHOT_DIR=FOLDER saves a screenshot of the screen at each step there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>

#include "app/win_main_dlg.h"
#include "tests/gallery/gallery_fixture.h"
#include "ui/controls/gallery_view_ui.h"
#include "ui/pages/win_annotate.h"
#include "ui/pages/win_select_dev.h"
#include "viewer_scenario.h"
#include "x11_window_manager_view.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PumpFor;
using test::PumpUntil;

// xdotool with these arguments; the event loop runs meanwhile. false when it failed.
bool XdoTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!PumpUntil([&] { return tool.state() == QProcess::NotRunning; })) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A real click of the left button at a point of the screen.
bool ClickAt(const QPoint& global) {
    return XdoTool({QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

bool ClickOn(QWidget* widget) {
    return widget != nullptr && ClickAt(widget->mapToGlobal(widget->rect().center()));
}

// Keys as the focused X window receives them ("space", "ctrl+r").
bool PressKeys(const char* keys) {
    return XdoTool({QStringLiteral("key"), QString::fromLatin1(keys)});
}

void Shot(const QString& name) {
    const QByteArray folder = qgetenv("ORVX_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(QString::fromLocal8Bit(folder));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) + '/' +
                                                         name + QStringLiteral(".png"));
}

size_t FilesIn(const fs::path& folder) {
    size_t files = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        files += entry.is_regular_file() ? 1 : 0;
    }
    return files;
}

// The first visible top-level widget that `matches`; nullptr when there is none.
QWidget* OpenWindow(const std::function<bool(QWidget*)>& matches) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && matches(window)) {
            return window;
        }
    }
    return nullptr;
}

class WindowManagerScenario : public test::ViewerScenario {
protected:
    void SetUp() override {
        if (const char* reason = std::getenv("ORVX_NO_WINDOW_MANAGER")) {
            GTEST_SKIP() << "no window manager to test under: " << reason;
        }
        ASSERT_TRUE(wm_.Connected()) << "no X server at DISPLAY";
        ViewerScenario::SetUp();
    }

    uint64_t MainId() { return Main().Widget()->winId(); }

    // The window manager has made the main window the active one.
    void WaitUntilMainIsActive() {
        EXPECT_TRUE(PumpUntil([&] { return wm_.ActiveWindow() == MainId(); }))
            << "active window " << wm_.ActiveWindow() << ", main window " << MainId();
    }

    // Checks the window manager's view of an open modal window, clicks the main window beside
    // it and checks that the modal window stayed above it. Runs inside the modal's own loop.
    void CheckModalAboveMain(QWidget* modal, const QString& shotName) {
        const uint64_t modalId = modal->winId();
        EXPECT_TRUE(PumpUntil([&] { return wm_.TransientFor(modalId) == MainId(); }))
            << "WM_TRANSIENT_FOR is " << wm_.TransientFor(modalId);
        EXPECT_TRUE(PumpUntil([&] { return wm_.StackedAbove(modalId, MainId()); }));
        EXPECT_TRUE(PumpUntil([&] { return wm_.ActiveWindow() == modalId; }));
        Shot(shotName + QStringLiteral("-open"));

        // A point of the main window the modal window does not cover; the annotator covers
        // it all, and then nothing of it can be clicked.
        const QRect mainArea = Main().Widget()->frameGeometry().adjusted(8, 8, -8, -8);
        const QPoint candidates[] = {{mainArea.left(), mainArea.center().y()},
                                     {mainArea.center().x(), mainArea.top()},
                                     mainArea.topLeft(),
                                     mainArea.bottomRight()};
        const QPoint* uncovered = std::find_if(
            std::begin(candidates), std::end(candidates),
            [&](const QPoint& point) { return !modal->frameGeometry().contains(point); });
        if (uncovered == std::end(candidates)) {
            return;
        }
        ASSERT_TRUE(ClickAt(*uncovered));
        // The window manager answers the click at once; give it the time to raise anything.
        PumpFor(300ms);
        EXPECT_TRUE(wm_.StackedAbove(modalId, MainId()))
            << "a click on the main window raised it over the modal window";
        EXPECT_TRUE(PumpUntil([&] { return wm_.ActiveWindow() == modalId; }))
            << "the blocked main window kept the focus";
        Shot(shotName + QStringLiteral("-after-click-on-main"));
    }

    // After a modal window closed: the main window is active, holds the focus itself, and
    // every key of the main window works.
    void ExpectMainWindowKeysWork(const QString& shotName) {
        WaitUntilMainIsActive();
        EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == Main().Widget(); }))
            << "the focus is on "
            << (QApplication::focusWidget() != nullptr
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : std::string("nothing"));
        Shot(shotName + QStringLiteral("-closed"));
        if (!VideoShown()) {
            ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_home")));
        }
        ASSERT_TRUE(VideoShown());
        const size_t pictures = FilesIn(PictureFolder());
        const struct {
            const char* keys;
            const char* effect;
            std::function<bool()> done;
        } rows[] = {
            {"space", "a picture is taken", [&] { return FilesIn(PictureFolder()) > pictures; }},
            {"ctrl+r", "recording starts", [&] { return RecordBoxChecked(); }},
            {"ctrl+r", "recording stops", [&] { return !RecordBoxChecked(); }},
            {"ctrl+equal", "zoom in", [&] { return Main().zoomLevel.load() == 1; }},
            {"ctrl+0", "zoom back", [&] { return Main().zoomLevel.load() == 0; }},
            {"F11", "full screen",
             [&] {
                 return Main().Widget()->isFullScreen() &&
                        wm_.HasState(MainId(), "_NET_WM_STATE_FULLSCREEN");
             }},
            {"Escape", "full screen ends",
             [&] {
                 return !Main().Widget()->isFullScreen() &&
                        !wm_.HasState(MainId(), "_NET_WM_STATE_FULLSCREEN");
             }},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.keys) + ": " + row.effect);
            ASSERT_TRUE(PressKeys(row.keys));
            EXPECT_TRUE(PumpUntil(row.done));
        }
        EXPECT_TRUE(Main().Widget()->isVisible());
    }

    test::X11WindowManagerView wm_;
};

TEST_F(WindowManagerScenario, ThePickerStaysAboveTheMainWindowAndTheKeysWorkAfterIt) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    StartViewer(test::LoopbackUrl(test::FreePort()));
    ASSERT_EQ(Main().Kind(), SourceKind::Usb);
    ASSERT_TRUE(PicturesArrive());
    WaitUntilMainIsActive();

    // The picker opens inside the device arrival's handling and runs its own loop: act on it
    // from a timer.
    bool acted = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* picker = OpenWindow(
            [](QWidget* window) { return window->objectName() == WinSelectDev::kClassName; });
        if (acted || picker == nullptr || !QTest::qWaitForWindowExposed(picker)) {
            return;
        }
        acted = true;
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Select Camera Device"));
        CheckModalAboveMain(picker, QStringLiteral("picker"));
        EXPECT_TRUE(ClickOn(picker->findChild<QWidget*>(QStringLiteral("btn_dev_cancel"))))
            << "the picker's Cancel button cannot be clicked";
    });
    driver.start(50);
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(2)));
    ASSERT_TRUE(PumpUntil([&] {
        return acted && OpenWindow([](QWidget* window) {
                            return window->objectName() == WinSelectDev::kClassName;
                        }) == nullptr;
    }));
    driver.stop();
    EXPECT_EQ(Main().Kind(), SourceKind::Usb) << "Cancel keeps the running camera";
    ExpectMainWindowKeysWork(QStringLiteral("picker"));
}

TEST_F(WindowManagerScenario, TheAnnotatorStaysAboveTheMainWindowAndTheKeysWorkAfterIt) {
    fs::create_directories(PictureFolder());
    const std::string still =
        test::WriteJpegStill(PictureFolder().string(), "2026-05-02-09-01-00-000.jpg", 1280, 720, 8);
    auto simulator = test::StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    WaitUntilMainIsActive();
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_gallery")));
    auto* view = Find<CGalleryUI>("gallery_view");
    ASSERT_TRUE(PumpUntil([&] { return Main().GalleryPage().Items().size() == 1; }));
    Main().Manager().FlushLayout(true);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->TileRect(0).center());

    bool acted = false;
    QTimer::singleShot(0, [&] {
        WinAnnotate* annotator = nullptr;
        if (!PumpUntil([&] {
                annotator = WinAnnotate::Open();
                return annotator != nullptr && annotator->Widget()->isVisible() &&
                       QTest::qWaitForWindowExposed(annotator->Widget());
            })) {
            ADD_FAILURE() << "the annotator did not open";
            return;
        }
        acted = true;
        EXPECT_EQ(annotator->Widget()->windowTitle(), QStringLiteral("Mark picture"));
        CheckModalAboveMain(annotator->Widget(), QStringLiteral("annotator"));
        EXPECT_TRUE(ClickOn(annotator->FindControl(QStringLiteral("btn_annotate_cancel"))))
            << "the annotator's Cancel button cannot be clicked";
    });
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_gallery_mark")));  // after the run
    ASSERT_TRUE(acted);
    EXPECT_EQ(WinAnnotate::Open(), nullptr);
    ExpectMainWindowKeysWork(QStringLiteral("annotator"));
}

TEST_F(WindowManagerScenario, TheFolderChooserStaysAboveTheMainWindowAndTheKeysWorkAfterIt) {
    auto simulator = test::StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    WaitUntilMainIsActive();
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("opt_cfg")));

    bool acted = false;
    QTimer::singleShot(0, [&] {
        QWidget* chooser = nullptr;
        if (!PumpUntil([&] {
                chooser = OpenWindow(
                    [](QWidget* window) { return qobject_cast<QFileDialog*>(window) != nullptr; });
                return chooser != nullptr && QTest::qWaitForWindowExposed(chooser);
            })) {
            ADD_FAILURE() << "the folder chooser did not open";
            return;
        }
        acted = true;
        CheckModalAboveMain(chooser, QStringLiteral("folder-chooser"));
        EXPECT_TRUE(PressKeys("Escape"));
    });
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_video_save")));  // after the chooser
    ASSERT_TRUE(acted);
    ExpectMainWindowKeysWork(QStringLiteral("folder-chooser"));
}

// "orvx-cli send show" brings back the minimised window and says so; the keys work after it.
TEST_F(WindowManagerScenario, ShowFromTheCommandLineBringsBackTheMinimisedWindow) {
    auto simulator = test::StartSimulator();
    StartViewer(simulator->Url());
    ASSERT_TRUE(PicturesArrive());
    WaitUntilMainIsActive();
    ASSERT_TRUE(test::Click(Main(), QStringLiteral("btn_min")));
    ASSERT_TRUE(PumpUntil([&] { return wm_.HasState(MainId(), "_NET_WM_STATE_HIDDEN"); }));
    Shot(QStringLiteral("show-minimised"));

    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    cli.start(QString::fromStdString(test::BuiltProgram("tools/cli/orvx-cli")),
              {QStringLiteral("send"), QStringLiteral("show")});
    ASSERT_TRUE(PumpUntil([&] { return cli.state() == QProcess::NotRunning; }));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAll().toStdString();
    EXPECT_TRUE(PumpUntil([&] { return !wm_.HasState(MainId(), "_NET_WM_STATE_HIDDEN"); }));
    ExpectMainWindowKeysWork(QStringLiteral("show"));
}

}  // namespace
}  // namespace orvx
