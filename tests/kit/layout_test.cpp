// Layout loading and the sizing rules, on small layouts of our own.
#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "kit/attributes.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/fonts.h"
#include "kit/layout_builder.h"
#include "kit/paint_manager.h"
#include "kit/text_markup.h"
#include "test_window.h"

namespace orvx {
namespace {

using test::Drain;
using test::TestWindow;

// Fixture that loads sizing.xml into a fresh TestWindow for each test, so every test below reads
// the geometry that layout produces right after Create.
class SizingLayout : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs, so no test queries a window whose
    // layout failed to load.
    void SetUp() override { ASSERT_TRUE(window.Create(nullptr, QStringLiteral("sizing"))); }

    // Returns the named control's geometry relative to its parent. A missing name records a
    // failure and yields an empty QRect, so the caller's comparison fails too instead of
    // dereferencing null.
    QRect Place(const char* name) {
        UiControl* control = window.FindControl(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control != nullptr ? control->geometry() : QRect();
    }

    TestWindow window{QStringLiteral("sizing.xml")};
};

// Window size, caption height, corner rounding, sizing border and the frameless flag all come from
// the window element of the loaded layout.
TEST_F(SizingLayout, TakesWindowSettingsFromTheLowerCaseWindowElement) {
    EXPECT_EQ(window.Widget()->size(), QSize(400, 300));
    EXPECT_EQ(window.Manager().Caption().bottom, 40);
    EXPECT_EQ(window.Manager().RoundCorner(), QSize(4, 4));
    EXPECT_EQ(window.Manager().SizeBox(), QMargins(4, 4, 4, 4));
    EXPECT_TRUE(window.Widget()->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(SizingLayout, GivesFixedSizesFirstAndSharesTheRestAmongFlexibleChildren) {
    struct Row {
        const char* name;
        QRect expected;
    };
    // Worked numbers: the root's 10-pixel inset leaves 280 of height. Header 40, fixed 50 plus its
    // padding 10, and tabs 60 leave 120 for flexA and flexB, 60 each. Stacking gives header
    // 10..50, flexA 50..110, fixed 115..165, flexB 170..230 and tabs 230..290.
    const Row rows[] = {
        {"root", {0, 0, 400, 300}},
        {"header", {10, 10, 380, 40}},
        {"flexA", {10, 50, 380, 60}},
        {"fixed", {10, 115, 100, 50}},  // padding 5 above and below
        {"flexB", {10, 170, 380, 60}},
        {"tabs", {10, 230, 380, 60}},
        // inside the header (its own coordinates)
        {"opt_a", {5, 0, 50, 40}},
        {"opt_b", {55, 0, 50, 40}},
        {"spacer", {105, 0, 180, 40}},
        {"btn_x", {285, 10, 30, 20}},
        {"lab_title", {320, 0, 60, 40}},
        // a float child sits at its pos, relative to its container
        {"floater", {200, 150, 40, 20}},
        // the tab page gets the whole tab area; its inset shrinks its child
        {"page1", {0, 0, 380, 60}},
        {"inner", {2, 3, 374, 52}},
    };
    // SCOPED_TRACE names the row in any failure, since the loop body is the same for every
    // control.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Place(row.name), row.expected);
    }
}

TEST_F(SizingLayout, ShowsOnlyTheSelectedTabPage) {
    auto* tabs = window.Manager().Find<UiTabLayout>(QStringLiteral("tabs"));
    ASSERT_NE(tabs, nullptr);
    // This layout starts on page 1, and only that page is shown.
    EXPECT_EQ(tabs->CurSel(), 1);
    EXPECT_FALSE(window.FindControl(QStringLiteral("page0"))->IsInternVisible());
    EXPECT_TRUE(window.FindControl(QStringLiteral("page1"))->IsInternVisible());

    ASSERT_TRUE(tabs->SelectItem(2));
    // FlushLayout gives the newly shown page its rectangle before Place reads it.
    window.Manager().FlushLayout();
    EXPECT_FALSE(window.FindControl(QStringLiteral("page1"))->IsInternVisible());
    EXPECT_TRUE(window.FindControl(QStringLiteral("page2"))->IsInternVisible());
    EXPECT_EQ(Place("page2"), QRect(0, 0, 380, 60));
    // Index 3 is past the last page, so the call fails and the selection stays at 2.
    EXPECT_FALSE(tabs->SelectItem(3));
    EXPECT_EQ(tabs->CurSel(), 2);
}

TEST_F(SizingLayout, FindsControlsByNameAndNamesTheirWidgets) {
    UiControl* fixed = window.FindControl(QStringLiteral("fixed"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->UserData(), QStringLiteral("hello"));
    // Each control is itself a QWidget whose objectName is its layout name, so Qt's findChild
    // returns the same object.
    EXPECT_EQ(window.Widget()->findChild<QWidget*>(QStringLiteral("fixed")), fixed);
    EXPECT_EQ(window.FindControl(QStringLiteral("no_such_control")), nullptr);
    EXPECT_NE(window.Manager().Find<UiButton>(QStringLiteral("btn_x")), nullptr);
    // Find<T> also checks the type: "fixed" exists but is not a UiButton, so it yields null.
    EXPECT_EQ(window.Manager().Find<UiButton>(QStringLiteral("fixed")), nullptr);
}

TEST_F(SizingLayout, LaysOutAgainWhenAttributesChangeAtRunTime) {
    UiControl* fixed = window.FindControl(QStringLiteral("fixed"));
    // LayoutPassCount lets the test count passes; the three SetAttribute calls before Drain must
    // share a single pass.
    const uint64_t passesBefore = window.Manager().LayoutPassCount();
    fixed->SetAttribute(QStringLiteral("height"), QStringLiteral("70"));
    fixed->SetAttribute(QStringLiteral("width"), QStringLiteral("120"));
    fixed->SetAttribute(QStringLiteral("padding"), QStringLiteral("7,5,0,5"));
    Drain();
    // Three changes, one coalesced pass.
    EXPECT_EQ(window.Manager().LayoutPassCount(), passesBefore + 1);
    // New numbers: left padding 7 puts fixed at x 17, and top padding 5 puts it at 100+5. It now
    // takes 70+10=80, so 280-40-80-60=100 leaves flexA and flexB 50 each, and flexB starts at
    // 50+50+80=180.
    EXPECT_EQ(Place("fixed"), QRect(17, 105, 120, 70));
    EXPECT_EQ(Place("flexA"), QRect(10, 50, 380, 50));
    EXPECT_EQ(Place("flexB"), QRect(10, 180, 380, 50));

    auto* root = window.Manager().Find<UiContainer>(QStringLiteral("root"));
    // With the inset removed and flexA hidden, 300-40-80-60=120 of flexible space goes to flexB
    // alone, which starts after header 40 and fixed's 80.
    root->SetAttribute(QStringLiteral("inset"), QStringLiteral("0,0,0,0"));
    window.FindControl(QStringLiteral("flexA"))->SetVisible(false);
    Drain();
    EXPECT_EQ(Place("header"), QRect(0, 0, 400, 40));
    EXPECT_EQ(Place("flexB"), QRect(0, 120, 400, 120));  // takes all of the flexible space
    // A hidden control leaves the flow, and its widget is hidden as well.
    EXPECT_FALSE(window.FindControl(QStringLiteral("flexA"))->isVisibleTo(window.Widget()));
}

// Attributes set at run time take effect at once, without Drain.
TEST_F(SizingLayout, AppliesLookAttributesAtRunTime) {
    UiControl* title = window.FindControl(QStringLiteral("lab_title"));
    title->SetAttribute(QStringLiteral("text"), QStringLiteral("Title"));
    title->SetAttribute(QStringLiteral("bkcolor"), QStringLiteral("ff112233"));
    title->SetAttribute(QStringLiteral("bordercolor"), QStringLiteral("#FFFF0000"));
    title->SetAttribute(QStringLiteral("enabled"), QStringLiteral("false"));
    title->SetAttribute(QStringLiteral("userdata"), QStringLiteral("1"));
    EXPECT_EQ(title->Text(), QStringLiteral("Title"));
    // "ff112233" reads as alpha ff followed by red, green and blue, giving an opaque 11,22,33.
    EXPECT_EQ(title->BkColor(), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(title->BorderColor(), QColor(0xff, 0, 0));
    EXPECT_FALSE(title->IsEnabled());
    EXPECT_EQ(title->UserData(), QStringLiteral("1"));
}

TEST_F(SizingLayout, PaintsTheWholeWindowWithCjkFonts) {
    // grab renders the widget tree into an image, which is then sampled at a point inside the
    // root.
    const QImage picture = window.Widget()->grab().toImage();
    EXPECT_EQ(picture.size(), QSize(400, 300));
    EXPECT_EQ(picture.pixelColor(200, 100), QColor(0x20, 0x20, 0x20));  // root's background
    // Font 0 is the layout's default at 16 pixels, and id 1 is a second font of 12 pixels.
    const QFont font = window.Manager().Font(0);
    EXPECT_TRUE(font.families().contains(QString::fromLatin1(kCjkFamily)));
    EXPECT_EQ(font.pixelSize(), 16);
    EXPECT_EQ(window.Manager().Font(1).pixelSize(), 12);
    EXPECT_EQ(window.Manager().Font(42).pixelSize(), 16);  // unknown id: the default font
}

// The linear layouts in both directions: each case is written as a vertical layout and runs a
// second time turned by 90 degrees (width and height, left and top, right and bottom swapped),
// where every child must land on the turned rectangle.
struct LinearCase {
    // Label passed to SCOPED_TRACE together with the direction.
    const char* name;
    QSize size;  // of the layout
    // Attributes of the layout, written in the vertical form; the horizontal run turns them.
    std::vector<std::pair<QString, QString>> layout;
    // One attribute list per child, in the order the children are added.
    std::vector<std::vector<std::pair<QString, QString>>> children;
    std::vector<QRect> expected;  // one a child; QRect(): not checked
};

// Maps a vertical attribute name to its horizontal counterpart and back, so "height" becomes
// "width" and "minwidth" becomes "minheight". Any other name, such as "padding" or "childpadding",
// comes back unchanged; four-part values get turned by TurnedValue instead.
QString Turned(const QString& name) {
    static const std::pair<const char*, const char*> swaps[] = {
        {"width", "height"}, {"minwidth", "minheight"}, {"maxwidth", "maxheight"}};
    for (const auto& [a, b] : swaps) {
        if (name == QLatin1String(a)) {
            return QLatin1String(b);
        }
        if (name == QLatin1String(b)) {
            return QLatin1String(a);
        }
    }
    return name;
}

// Turns a four-part edge value, so left,top,right,bottom becomes top,left,bottom,right: "5,2,5,3"
// turns into "2,5,3,5". Other attributes keep their value. Each padding, inset and pos used by the
// cases has four parts, which the indexing relies on.
QString TurnedValue(const QString& name, const QString& value) {
    if (name != QLatin1String("padding") && name != QLatin1String("inset") &&
        name != QLatin1String("pos")) {
        return value;
    }
    const QStringList v = value.split(QLatin1Char(','));
    return QStringList{v[1], v[0], v[3], v[2]}.join(QLatin1Char(','));
}

// Mirrors a rectangle across the diagonal: (10,65,50,30) becomes (65,10,30,50).
QRect TurnedRect(const QRect& r) {
    return QRect(r.y(), r.x(), r.height(), r.width());
}

// Builds the layout by hand, without XML, adds bare controls and places the layout at the origin,
// so the expected child rectangles are in layout coordinates.
void RunLinearCase(const LinearCase& c, bool vertical) {
    SCOPED_TRACE(std::string(c.name) + (vertical ? " (vertical)" : " (horizontal)"));
    std::unique_ptr<UiContainer> layout;
    if (vertical) {
        layout = std::make_unique<UiVerticalLayout>();
    } else {
        layout = std::make_unique<UiHorizontalLayout>();
    }
    // Applies an attribute as written for the vertical run, or turned for the horizontal run.
    const auto set = [vertical](UiControl& control, const QString& name, const QString& value) {
        control.SetAttribute(vertical ? name : Turned(name),
                             vertical ? value : TurnedValue(name, value));
    };
    for (const auto& [name, value] : c.layout) {
        set(*layout, name, value);
    }
    std::vector<UiControl*> children;
    for (const auto& attributes : c.children) {
        auto* child = new UiControl;
        for (const auto& [name, value] : attributes) {
            set(*child, name, value);
        }
        ASSERT_TRUE(layout->Add(child));
        // children keeps pointers only to read each child's geometry after SetPos.
        children.push_back(child);
    }
    const QSize size = vertical ? c.size : c.size.transposed();
    // Geometry is read right after SetPos, with no event loop run in between.
    layout->SetPos(QRect(QPoint(0, 0), size));
    ASSERT_EQ(children.size(), c.expected.size());
    for (size_t i = 0; i < children.size(); ++i) {
        // A null expected rectangle marks a child whose geometry is not asserted, as for the
        // hidden one.
        if (!c.expected[i].isNull()) {
            EXPECT_EQ(children[i]->geometry(), vertical ? c.expected[i] : TurnedRect(c.expected[i]))
                << "child " << i;
        }
    }
}

// First case: 201 high with childpadding 3 between three children leaves 201-50-6=145 for the two
// flexible ones. The first gets 72 and the last takes the remaining 73, so the odd pixel lands at
// the end.
TEST(LinearLayout, PlacesChildrenTheSameWayAlongEitherAxis) {
    // Second case widths: child 1 keeps width 50 inside the 80 left by the inset, and child 2's 80
    // is capped by maxwidth 60. Third case: minheight 25 lifts height 10, and the second child's
    // width 300 falls to maxwidth 80 while it fills the remaining 175. Fourth case: pos is
    // left,top,right,bottom, so 7,9,27,19 gives 20 by 10, and the only child left in the flow gets
    // all 200 with no padding.
    const LinearCase cases[] = {
        {"the fixed first, the flexible share the rest and the last takes the remainder",
         {100, 201},
         {{"childpadding", "3"}},
         {{{"height", "50"}}, {}, {}},
         {{0, 0, 100, 50}, {0, 53, 100, 72}, {0, 128, 100, 73}}},
        {"limits, padding and inset",
         {100, 200},
         {{"inset", "10,20,10,20"}},
         {{{"height", "300"}, {"maxheight", "40"}, {"padding", "5,2,5,3"}},
          {{"maxheight", "30"}, {"width", "50"}},
          {{"minheight", "100"}, {"maxwidth", "60"}}},
         // 160 high inside: 45 taken, the flexible two get 57 each before their limits
         {{15, 22, 70, 40}, {10, 65, 50, 30}, {10, 95, 60, 100}}},
        {"a fixed size below its minimum grows to it",
         {100, 200},
         {},
         {{{"height", "10"}, {"minheight", "25"}}, {{"width", "300"}, {"maxwidth", "80"}}},
         {{0, 0, 100, 25}, {0, 25, 80, 175}}},
        {"floating and hidden children take no space",
         {100, 200},
         {{"childpadding", "4"}},
         {{{"float", "true"}, {"pos", "7,9,27,19"}}, {{"visible", "false"}, {"height", "50"}}, {}},
         {{7, 9, 20, 10}, QRect(), {0, 0, 100, 200}}},
        {"no room left: the flexible child gets nothing",
         {100, 50},
         {},
         {{{"height", "40"}}, {{"height", "30"}}, {}},
         {{0, 0, 100, 40}, {0, 40, 100, 30}, {0, 70, 100, 0}}},
    };
    // Last case: 40+30 exceeds 50, so the second fixed child keeps its full 30 past the end, and
    // the flexible child starts at 70 with height 0.
    for (const LinearCase& c : cases) {
        RunLinearCase(c, true);
        RunLinearCase(c, false);
    }
}

// A shared font from a loaded layout is reachable from a PaintManager that loaded no layout
// itself.
TEST(SharedFonts, ReachWindowsThatLackTheId) {
    TestWindow first(QStringLiteral("sizing.xml"));
    ASSERT_TRUE(first.Create(nullptr, QStringLiteral("first")));
    PaintManager other;
    EXPECT_EQ(other.Font(1).pixelSize(), 12);  // "shared" font 1 of sizing.xml
}

// A malformed file and a missing file both make Create return false, and the failed window has no
// widget.
TEST(LayoutBuilder, ReportsMalformedAndMissingLayouts) {
    TestWindow broken(QStringLiteral("broken.xml"));
    EXPECT_FALSE(broken.Create(nullptr, QStringLiteral("broken")));
    EXPECT_EQ(broken.Widget(), nullptr);
    TestWindow missing(QStringLiteral("no_such_layout.xml"));
    EXPECT_FALSE(missing.Create(nullptr, QStringLiteral("missing")));

    PaintManager manager;
    LayoutBuilder builder(manager);
    // A Window element with no control inside builds no tree, and the builder leaves a non-empty
    // error message.
    EXPECT_EQ(builder.BuildXml("<Window size='10,10'></Window>"), nullptr);
    EXPECT_FALSE(builder.LastError().isEmpty());
}

TEST(LayoutBuilder, SkipsUnknownElementsWithTheirContents) {
    PaintManager manager;
    LayoutBuilder builder(manager);
    std::unique_ptr<UiControl> root(
        builder.BuildXml("<VerticalLayout name='r'><Gadget><Button name='lost'/></Gadget>"
                         "<button name='lower'/><Label name='kept'/></VerticalLayout>"));
    ASSERT_NE(root, nullptr);
    // AttachTree registers the tree's names, so FindControl can reach them.
    manager.AttachTree(root.get());
    auto* container = dynamic_cast<UiContainer*>(root.get());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->Count(), 1);  // tags compare exactly: "button" is not "Button"
    EXPECT_NE(manager.FindControl(QStringLiteral("kept")), nullptr);
    // The unknown Gadget element is dropped along with its Button child, so "lost" is never
    // registered.
    EXPECT_EQ(manager.FindControl(QStringLiteral("lost")), nullptr);
}

TEST(AttributeParsing, ReadsColoursWithAndWithoutHash) {
    struct Row {
        const char* text;
        QColor expected;
    };
    // Colours are AARRGGBB, with or without '#': "80FF0000" is red at alpha 0x80. "0" reads as
    // fully transparent black, while text that is not a number yields an invalid QColor.
    const Row rows[] = {
        {"#ff202020", QColor(0x20, 0x20, 0x20)},
        {"ff202020", QColor(0x20, 0x20, 0x20)},
        {"#00000000", QColor(0, 0, 0, 0)},
        {"80FF0000", QColor(0xff, 0, 0, 0x80)},
        {"FFDDDDDD", QColor(0xdd, 0xdd, 0xdd)},
        {"0", QColor(0, 0, 0, 0)},
        {"nonsense", QColor()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QColor color = ParseColor(QString::fromLatin1(row.text));
        // Invalid colours are compared only by validity, never by their rgba value.
        EXPECT_EQ(color.isValid(), row.expected.isValid());
        if (row.expected.isValid()) {
            EXPECT_EQ(color.rgba(), row.expected.rgba());
        }
    }
}

TEST(AttributeParsing, ReadsImageDescriptions) {
    // A bare file name is the whole spec, with no source rectangle.
    const ImageSpec bare = ParseImageSpec(QStringLiteral("Head_bk.png"));
    EXPECT_EQ(bare.file, QStringLiteral("Head_bk.png"));
    EXPECT_FALSE(bare.source.isValid());

    // dest is given as left,top,right,bottom, so 12,14,50,48 becomes a 38 by 34 rectangle at
    // 12,14; source 0,0,38,34 reads the same way.
    const ImageSpec full =
        ParseImageSpec(QStringLiteral("file='Home_hot.png' source='0,0,38,34' dest='12,14,50,48'"));
    EXPECT_EQ(full.file, QStringLiteral("Home_hot.png"));
    EXPECT_EQ(full.source, QRect(0, 0, 38, 34));
    EXPECT_EQ(full.dest, QRect(12, 14, 38, 34));

    // Missing trailing margin parts default to 0.
    EXPECT_EQ(ParseMargins(QStringLiteral("50,0")), QMargins(50, 0, 0, 0));
    EXPECT_EQ(ParseMargins(QStringLiteral("76,32,0")), QMargins(76, 32, 0, 0));
}

TEST(TextMarkup, UnderlinesBetweenTheTags) {
    // Text outside {u}...{/u} forms plain runs, so "see ", the underlined part and " now" make
    // three runs. StripMarkup drops the tags and keeps the text.
    const std::vector<TextRun> runs = ParseMarkup(QStringLiteral("see {u}example.com{/u} now"));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_FALSE(runs[0].underline);
    EXPECT_EQ(runs[1].text, QStringLiteral("example.com"));
    EXPECT_TRUE(runs[1].underline);
    EXPECT_FALSE(runs[2].underline);
    EXPECT_EQ(StripMarkup(QStringLiteral("{u}a{/u}b")), QStringLiteral("ab"));
}

}  // namespace
}  // namespace orvx
