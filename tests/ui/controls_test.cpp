// The custom controls: spinner frames, gauge sweep, child layouts and the hosted video surface.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "kit/container.h"
#include "kit/paint_manager.h"
#include "kit/win_dui_base.h"
#include "ui/controls/child_layout_ex_ui.h"
#include "ui/controls/circle_progress_ui.h"
#include "ui/controls/dialog_builder_callback_ex.h"
#include "ui/controls/gallery_view_ui.h"
#include "ui/controls/loading_ui.h"
#include "ui/controls/media_surface.h"
#include "ui/controls/wnd_ui.h"

namespace orvx {
namespace {

// Three rounds of processEvents let events posted while earlier ones were handled, such as the
// request queued by an update(), also run before counters are read.
void Drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

// A window over the test layouts whose own factory is the pages' factory plus "Loading".
class ControlsWindow : public WinDuiBase {
public:
    // Stores the layout name that GetSkinFile returns, while SkinRoot points at the test data's
    // controls folder, so each fixture chooses its layout by the string it passes.
    explicit ControlsWindow(QString layout) : layout_(std::move(layout)) {}
    QString GetSkinFile() const override { return layout_; }
    QString GetWindowClassName() const override { return QStringLiteral("ControlsWindow"); }
    QString SkinRoot() const override { return QStringLiteral(ORVX_TEST_DATA_DIR "/controls/"); }
    // "Loading" is matched first and gives a CLoadingUI. Any other tag goes to a new
    // DialogBuilderCallbackEx bound to this window's widget, so other tags get whatever that
    // factory returns, including null for tags it does not know.
    UiControl* CreateControl(const QString& tag) override {
        if (tag == QLatin1String("Loading")) {
            return new CLoadingUI;
        }
        DialogBuilderCallbackEx factory(Widget());
        return factory.CreateControl(tag);
    }

private:
    QString layout_;
};

// Each test builds a fresh window from loading.xml, and SetUp stops the test unless Find returns
// loading_init as a CLoadingUI.
class Spinner : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.Create(nullptr, QStringLiteral("WinInitLoad")));
        spinner = window.Manager().Find<CLoadingUI>(QStringLiteral("loading_init"));
        ASSERT_NE(spinner, nullptr);
    }

    // The source band of the current background image.
    QString Band() const { return spinner->BkImage(); }

    // Sends one timer event with kLoadingTimerId straight to DoEvent. This steps the frame without
    // waiting for the real timer, so frame counts stay exact.
    void Tick() {
        UiEvent tick{UiEventType::Timer, static_cast<uintptr_t>(kLoadingTimerId)};
        spinner->DoEvent(tick);
    }

    ControlsWindow window{QStringLiteral("loading.xml")};
    CLoadingUI* spinner = nullptr;
};

TEST_F(Spinner, StaysHiddenAndIdleUntilStarted) {
    EXPECT_EQ(spinner->ClassName(), QStringLiteral("CLoadingUI"));
    EXPECT_EQ(spinner->FrameCount(), 20);
    EXPECT_EQ(spinner->StripImage(), QStringLiteral("loading.png"));
    EXPECT_FALSE(spinner->IsVisible());
    EXPECT_FALSE(spinner->IsPlaying());
    EXPECT_FALSE(window.Manager().HasTimer(spinner, kLoadingTimerId));
}

TEST_F(Spinner, StepsThroughTheBandsOfTheStripAndWraps) {
    ASSERT_TRUE(spinner->Start());
    EXPECT_TRUE(spinner->IsVisible());
    EXPECT_TRUE(window.Manager().HasTimer(spinner, kLoadingTimerId));
    EXPECT_EQ(Band(), QStringLiteral("file='loading.png' source='0,0,35,35'"));
    // Each band is 35 pixels tall, so frame n uses source 0,35n,35,35n+35. After 19 ticks frame 19
    // is 0,665,35,700, and the twentieth tick wraps to frame 0 because the strip has 20 frames.
    for (int i = 0; i < 19; ++i) {
        Tick();
    }
    EXPECT_EQ(spinner->FrameIndex(), 19);
    EXPECT_EQ(Band(), QStringLiteral("file='loading.png' source='0,665,35,700'"));
    Tick();
    EXPECT_EQ(spinner->FrameIndex(), 0);
    EXPECT_EQ(Band(), QStringLiteral("file='loading.png' source='0,0,35,35'"));
}

TEST_F(Spinner, IgnoresOtherTimersAndASecondStart) {
    ASSERT_TRUE(spinner->Start());
    Tick();
    Tick();
    // Timer id 31 is not the spinner's, so this event must leave the frame at 2.
    UiEvent other{UiEventType::Timer, 31};
    spinner->DoEvent(other);
    EXPECT_EQ(spinner->FrameIndex(), 2);
    // The timer count is taken before the second Start, which must return false, keep the frame
    // and register no extra timer.
    const int timers = window.Manager().TimerCount();
    EXPECT_FALSE(spinner->Start());
    EXPECT_EQ(spinner->FrameIndex(), 2);
    EXPECT_EQ(window.Manager().TimerCount(), timers);
}

// Here the manager's own timer drives the frames rather than Tick. qWaitFor serves events for up
// to 10 s until at least two frames have passed.
TEST_F(Spinner, TurnsOnItsOwnTimer) {
    ASSERT_TRUE(spinner->Start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->FrameIndex() >= 2; }, 10000));
}

// A zero, a negative and a non-numeric frame attribute must each leave FrameCount at or below
// zero. Start then refuses and registers no timer. Each control is first added under the window's
// root, so it sits in a managed window like the real spinner.
TEST_F(Spinner, DoesNotStartWithoutFrames) {
    for (const char* frames : {"0", "-3", "abc"}) {
        SCOPED_TRACE(frames);
        auto* idle = new CLoadingUI;
        idle->SetAttribute(QStringLiteral("frame"), QString::fromLatin1(frames));
        idle->SetAttribute(QStringLiteral("width"), QStringLiteral("35"));
        idle->SetAttribute(QStringLiteral("height"), QStringLiteral("35"));
        ASSERT_TRUE(dynamic_cast<UiContainer*>(window.Manager().Root())->Add(idle));
        EXPECT_LE(idle->FrameCount(), 0);
        EXPECT_FALSE(idle->Start());
        EXPECT_FALSE(idle->IsPlaying());
        EXPECT_FALSE(window.Manager().HasTimer(idle, kLoadingTimerId));
    }
}

// The sweep is value × 360 / (max − min), truncated. min counts only through the width of the
// range, so 100 in 50..150 gives 360 rather than 180, and 1 in 0..7 gives 51 (51.4 truncated). An
// empty range such as 10..10 gives no arc instead of a division by zero.
TEST(CircleProgress, SweepsFromTheValueAlone) {
    struct Row {
        int min, max, value, sweep;
    };
    const Row rows[] = {
        {0, 100, 50, 180}, {50, 150, 100, 360}, {0, 100, 0, 0},
        {0, 3, 1, 120},    {0, 7, 1, 51},       {10, 10, 5, 0},  // no range: no arc
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.min << ".." << row.max << " = " << row.value);
        CCircleProgressUI gauge;
        gauge.SetMinValue(row.min);
        gauge.SetMaxValue(row.max);
        gauge.SetValue(row.value);
        EXPECT_EQ(gauge.SweepDegrees(), row.sweep);
    }
    CCircleProgressUI gauge;
    gauge.resize(100, 80);
    // For a 100 x 80 widget the box is inset 10 left, 12 right, 9 top and 13 bottom (100 − 22 =
    // 78, 80 − 22 = 58). The drawing test below relies on the same 10,9 corner.
    EXPECT_EQ(gauge.ArcBox(), QRect(10, 9, 78, 58));
    EXPECT_EQ(gauge.ClassName(), QStringLiteral("CircleProgress"));
}

TEST(CircleProgress, DrawsARedArcClockwiseFromThreeOClock) {
    CCircleProgressUI gauge;
    gauge.resize(122, 122);  // ellipse box 10,9 100 x 100: centre 60,59, radius 50
    gauge.SetValue(25);      // 0..100: a quarter, 3 to 6 o'clock
    const QImage picture = gauge.grab().toImage();
    // A pixel counts as red when its red channel is above 128 and green and blue are below 100.
    // This is a loose test, not an exact colour match.
    const auto red = [&](int x, int y) {
        const QColor c = picture.pixelColor(x, y);
        return c.red() > 128 && c.green() < 100 && c.blue() < 100;
    };
    // 45 degrees clockwise from 3 o'clock (lower right) is on the arc; upper right is not.
    EXPECT_TRUE(red(60 + 35, 59 + 35));
    // This point is 35 px right of the centre and 35 px up, about 49.5 px away, so it lies near
    // the circle but outside the quarter from 3 to 6 o'clock.
    EXPECT_FALSE(red(60 + 35, 59 - 35));
}

// The host.xml window is rebuilt for each test. Get records a failure naming the control when Find
// returns null but still returns the null, so callers that dereference the result need an earlier
// ASSERT.
class HostWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(window.Create(nullptr, QStringLiteral("host"))); }

    template <typename T = UiControl>
    T* Get(const char* name) {
        T* control = window.Manager().Find<T>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    ControlsWindow window{QStringLiteral("host.xml")};
};

TEST_F(HostWindow, LoadsThePageIntoTheWindowThroughTheFactory) {
    auto* child = Get<CChildLayoutExUI>("home_child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ClassName(), QStringLiteral("CChildLayoutExUI"));
    ASSERT_EQ(child->Count(), 1);
    // The page's control is reached both as the child layout's only item and by name through the
    // window's manager, so the loaded page is registered with the window.
    EXPECT_EQ(child->ItemAt(0), Get("Play_client_home"));
    EXPECT_NE(Get<CCircleProgressUI>("gauge"), nullptr);
    // 935 x 620 is the same size as the main window's video area.
    EXPECT_EQ(Get("btn_playbk")->geometry().size(), QSize(935, 620));
}

TEST_F(HostWindow, LeavesAChildLayoutWithoutOrWithABrokenFileEmpty) {
    // A child layout with no file and one whose file cannot be read both end up with no items. The
    // window is still created, since SetUp's Create succeeded.
    EXPECT_EQ(Get<CChildLayoutExUI>("empty_child")->Count(), 0);
    EXPECT_EQ(Get<CChildLayoutExUI>("broken_child")->Count(), 0);
}

TEST_F(HostWindow, CreatesTheMediaSurfaceHiddenAtItsFixedPlace) {
    auto* media = Get<CWndUI>("WndMedia");
    ASSERT_NE(media, nullptr);
    auto* surface = dynamic_cast<MediaSurface*>(media->Surface());
    ASSERT_NE(surface, nullptr);
    // The surface's parent is the window's widget, not the control, and it starts at
    // kMediaDisplayPlace whatever the layout holds.
    EXPECT_EQ(surface->parentWidget(), window.Widget());
    EXPECT_EQ(surface->objectName(), QStringLiteral("WndMediaDisplay"));
    EXPECT_EQ(surface->geometry(), kMediaDisplayPlace);
    EXPECT_FALSE(surface->isVisibleTo(window.Widget()));  // visible="false" in the page
}

TEST_F(HostWindow, ShowsAndHidesTheSurfaceWithTheControlAndItsPage) {
    auto* media = Get<CWndUI>("WndMedia");
    QWidget* surface = media->Surface();
    surface->move(5, 90);  // other code moved it
    // The surface is visible only when the control is visible and tab page 0 is selected, and
    // showing it does not move it.
    media->SetVisible(true);
    EXPECT_TRUE(surface->isVisibleTo(window.Widget()));
    EXPECT_EQ(surface->pos(), QPoint(5, 90));  // shown where it was, whatever the layout says

    auto* tabs = Get<UiTabLayout>("tab_main");
    ASSERT_TRUE(tabs->SelectItem(1));
    EXPECT_FALSE(surface->isVisibleTo(window.Widget()));
    ASSERT_TRUE(tabs->SelectItem(0));
    EXPECT_TRUE(surface->isVisibleTo(window.Widget()));

    // Once the control itself is hidden, selecting its page again must not show the surface.
    media->SetVisible(false);
    EXPECT_FALSE(surface->isVisibleTo(window.Widget()));
    ASSERT_TRUE(tabs->SelectItem(1));
    ASSERT_TRUE(tabs->SelectItem(0));
    EXPECT_FALSE(surface->isVisibleTo(window.Widget()));  // the page coming back keeps it hidden
}

// A picture that covers part of the surface: the rest is black, the picture as drawn.
TEST_F(HostWindow, FillsBlackOnlyWhereThePictureDoesNotCover) {
    auto* media = Get<CWndUI>("WndMedia");
    auto* surface = dynamic_cast<MediaSurface*>(media->Surface());
    media->SetVisible(true);
    surface->resize(120, 80);
    const QRect picture(0, 0, 120, 60);  // a picture that leaves the bottom rows free
    surface->SetPaintHandler(
        [&](QPainter& painter, const QRect&) { painter.fillRect(picture, Qt::green); });
    // The cover query tells the surface which part the picture paints, and black goes only outside
    // it. So (60,30) keeps the handler's green while (60,70) and the corner (119,79), below row
    // 60, are black.
    surface->SetCoverQuery([&](const QRect&) { return picture; });
    const QImage drawn = surface->grab().toImage();
    EXPECT_EQ(drawn.pixelColor(60, 30), QColor(Qt::green));
    EXPECT_EQ(drawn.pixelColor(60, 70), QColor(Qt::black));
    EXPECT_EQ(drawn.pixelColor(119, 79), QColor(Qt::black));
    // Both handlers are cleared because the lambdas capture the local rectangle by reference and
    // must not run after the test returns.
    surface->SetCoverQuery({});
    surface->SetPaintHandler({});
}

TEST_F(HostWindow, RepaintsTheSurfaceWithoutALayoutPass) {
    auto* media = Get<CWndUI>("WndMedia");
    auto* surface = dynamic_cast<MediaSurface*>(media->Surface());
    media->SetVisible(true);
    int frames = 0;
    surface->SetPaintHandler([&](QPainter& painter, const QRect& area) {
        ++frames;
        painter.fillRect(area.adjusted(10, 10, -10, -10), Qt::green);
    });
    window.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Widget()));
    Drain();
    // Counters are read only after the window is exposed and events are drained, so the paints and
    // layout passes of the first show are not counted.
    const uint64_t passes = window.Manager().LayoutPassCount();
    const uint64_t paints = surface->PaintCount();
    // Each round forces one synchronous repaint and queues one update. At least 20 paints must
    // arrive while the manager's layout pass count stays the same.
    for (int i = 0; i < 20; ++i) {
        surface->repaint();
        surface->update();
        Drain();
    }
    EXPECT_GE(surface->PaintCount(), paints + 20);
    EXPECT_GE(frames, 20);
    EXPECT_EQ(window.Manager().LayoutPassCount(), passes);
}

// A tile's caption looks the same whether the day heading above it was painted in the same
// pass (a whole repaint, as after a message box closes) or not (a repaint of the tile alone).
TEST(GalleryView, PaintsCaptionsInTheirOwnFontAfterADayHeading) {
    CGalleryUI view;
    // The view is wide enough for two tiles plus 80 px. Both tiles carry the same day and heading,
    // and only tile 0's area is compared.
    view.resize(2 * CGalleryUI::kTileWidth + 80, 400);
    CGalleryUI::Tile tile;
    tile.caption = QStringLiteral("10:00:00 WWWWWW");
    tile.day = 20260501;
    tile.dayHeading = QStringLiteral("2026-05-01");
    view.SetTiles({tile, tile});
    const QRect tileArea = view.TileRect(0);
    ASSERT_TRUE(tileArea.isValid());
    const auto paint = [&](const QRegion& region) {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        // render() puts the region's corner at the offset: keep it where it is in the view.
        view.render(&image, region.boundingRect().topLeft(), region);
        return image.copy(tileArea);
    };
    // The whole repaint draws the heading and the tiles in one pass, while the second paints only
    // tile 0. Identical crops show that the heading's font does not carry over to the caption.
    const QImage whole = paint(QRegion(view.rect()));
    const QImage alone = paint(QRegion(tileArea));
    EXPECT_EQ(whole, alone) << "the caption took the heading's bold font";
}

// Tags are matched with case. "childlayoutex" is refused, and kit tags such as Button or unknown
// ones give null. Each unique_ptr owns the control the factory returned.
TEST(DialogBuilderCallbackEx, KnowsItsTagsExactly) {
    QWidget parent;
    DialogBuilderCallbackEx factory(&parent);
    struct Row {
        const char* tag;
        bool created;
    };
    const Row rows[] = {{"CircleProgress", true},  {"ChildLayoutEx", true},
                        {"WndMediaDisplay", true}, {"WndRecodeTime", true},
                        {"childlayoutex", false},  {"WebBrowserEx", false},
                        {"Button", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        std::unique_ptr<UiControl> control(factory.CreateControl(QString::fromLatin1(row.tag)));
        EXPECT_EQ(control != nullptr, row.created);
    }
    std::unique_ptr<UiControl> overlay(factory.CreateControl(QStringLiteral("WndRecodeTime")));
    auto* wnd = dynamic_cast<CWndUI*>(overlay.get());
    ASSERT_NE(wnd, nullptr);
    // WndRecodeTime is also a CWndUI, whose surface sits at kRecodeTimePlace.
    EXPECT_EQ(wnd->Surface()->geometry(), kRecodeTimePlace);

    DialogBuilderCallbackEx orphan;  // no parent window: the control hosts nothing
    std::unique_ptr<UiControl> lonely(orphan.CreateControl(QStringLiteral("WndMediaDisplay")));
    auto* empty = dynamic_cast<CWndUI*>(lonely.get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Surface(), nullptr);
    // With no surface, Attach reports false.
    EXPECT_FALSE(empty->Attach(nullptr));
    empty->SetVisible(false);  // nothing to hide, no crash
}

}  // namespace
}  // namespace orvx
