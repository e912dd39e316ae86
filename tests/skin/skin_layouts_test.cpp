// The layouts' contract with the code: every named control exists in its layout with its kind,
// the attributes that carry behaviour have their values, every image a layout names is in the
// compiled-in skin, and the images have the sizes the layouts draw them at.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QSet>

#include <map>
#include <string>

#include "layout_tree.h"
#include "skin/skin_resource.h"
#include "tests/skin/named_controls.h"

namespace orvx::skintest {
namespace {

// Layout file names are relative to the compiled-in skin prefix.
QString SkinPath(const QString& file) {
    return QString::fromLatin1(kSkinResourcePrefix) + file;
}

class SkinLayouts : public ::testing::Test {
protected:
    // Loads every layout once for the whole suite; a failed resource setup stops loading, and then
    // each lookup throws.
    static void SetUpTestSuite() {
        ASSERT_TRUE(InitSkinResources());
        for (const auto name : kSkinLayoutFiles) {
            const QString file = QString::fromLatin1(name.data(), name.size());
            layouts_.emplace(file, ReadLayout(file));
        }
    }
    static void TearDownTestSuite() { layouts_.clear(); }

    // map::at throws for a file that is not one of the skin's layout files.
    static const Layout& Get(const QString& file) { return layouts_.at(file); }
    // Returns the first match in depth-first order, or null when none exists.
    static const Element* Named(const QString& file, const QString& name) {
        const auto found = FindByName(Get(file), name);
        return found.empty() ? nullptr : found.front();
    }

    // Keyed by file name; each Layout owns its tree, so Element pointers taken from it stay valid
    // until TearDownTestSuite clears the map.
    static std::map<QString, Layout> layouts_;
};
std::map<QString, Layout> SkinLayouts::layouts_;

TEST_F(SkinLayouts, EveryLayoutIsUtf8XmlThatOpensWithOneLineOfPurpose) {
    for (const auto& [file, layout] : layouts_) {
        SCOPED_TRACE(file.toStdString());
        // A null root means the file failed to open or parse, and error holds the reason.
        ASSERT_TRUE(layout.root) << layout.error.toStdString();
        // The declared encoding is compared without regard to case.
        EXPECT_EQ(layout.encoding.toUpper(), "UTF-8");
        EXPECT_FALSE(layout.firstComment.isEmpty());
        EXPECT_FALSE(layout.firstComment.contains(QLatin1Char('\n')));
    }
}

using test::kNamedControls;

TEST_F(SkinLayouts, EveryNamedControlExistsInItsLayoutWithItsKind) {
    for (const auto& control : kNamedControls) {
        SCOPED_TRACE(std::string(control.layout) + " " + control.name);
        const auto found = FindByName(Get(control.layout), control.name);
        ASSERT_FALSE(found.empty());
        for (const Element* element : found) {
            // Every element carrying the name is checked, so a duplicate with another tag also
            // fails.
            EXPECT_EQ(element->tag.toStdString(), control.tag);
        }
    }
}

// Names are unique per window (a window's paint manager holds its pages too), except the link
// of the contact page, which each language variant carries.
TEST_F(SkinLayouts, NamesAreUniqueWithinEachWindowExceptTheContactLink) {
    // A window together with every page it loads forms one name space.
    const std::vector<std::vector<QString>> windows = {
        {"WinMainDlg.xml", "PageHome.xml", "PageSetting.xml", "PageHelp.xml", "PageTellUs.xml",
         "PageGallery.xml"},
        {"InitLoading.xml"},
        {"WinSelectDev.xml"},
        {"WinAnnotate.xml"},
        {"WinCameraControls.xml"},
    };
    for (const auto& files : windows) {
        std::map<QString, int> counts;
        for (const QString& file : files) {
            Get(file).root->Visit([&](const Element& element) {
                const QString name = element.Attr(QStringLiteral("name"));
                // Font elements use name for their face, which repeats between fonts, so they are
                // left out of the count.
                if (!name.isEmpty() && element.tag != QLatin1String("Font")) {
                    ++counts[name];
                }
            });
        }
        for (const auto& [name, count] : counts) {
            SCOPED_TRACE(name.toStdString());
            // about_url_btn must occur exactly twice and every other name exactly once, so a
            // missing second link fails as well.
            EXPECT_EQ(count, name == QLatin1String("about_url_btn") ? 2 : 1);
        }
    }
}

// One expected attribute value on a named element; an empty value still requires the attribute to
// be present.
struct AttributeRow {
    const char* layout;
    const char* name;
    const char* attribute;
    const char* value;
};

// Attributes that code or the kit act on.
const AttributeRow kBehaviourAttributes[] = {
    {"WinMainDlg.xml", "opt_home", "group", "TopOptGroup"},
    {"WinMainDlg.xml", "opt_home", "selected", "true"},
    {"WinMainDlg.xml", "opt_cfg", "group", "TopOptGroup"},
    {"WinMainDlg.xml", "opt_help", "group", "TopOptGroup"},
    {"WinMainDlg.xml", "opt_tellus", "group", "TopOptGroup"},
    {"WinMainDlg.xml", "btn_max", "userdata", "0"},
    {"WinMainDlg.xml", "btn_max", "normalimage",
     "file='btn_max_normal.png' source='0,0,21,16' dest='4,12,25,28'"},
    {"WinMainDlg.xml", "Hori_header", "height", "80"},
    {"WinMainDlg.xml", "Hori_header", "inset", "10,11,15,0"},
    {"WinMainDlg.xml", "layout_bk", "bkimage", "Page_set_bk.png"},
    {"PageHome.xml", "btn_playbk", "text", "请连接上设备"},
    {"PageHome.xml", "WndMedia", "visible", "false"},
    {"PageHome.xml", "opt_Scaleadd", "visible", "false"},
    {"PageHome.xml", "opt_Scaleadd", "float", "true"},
    {"PageHome.xml", "opt_Scalesub", "visible", "false"},
    {"PageHome.xml", "lab_Recodetime", "text", ""},
    {"PageHome.xml", "lab_Recodetime", "height", "22"},
    {"PageHome.xml", "opt_video", "selectedimage", "opt_video_clicked.png"},
    {"PageSetting.xml", "Vertical_CN", "inset", "124,33,0,0"},
    {"PageSetting.xml", "edt_wifiname", "tipvalue", "WiFi name"},
    {"PageSetting.xml", "edt_wifipasswd", "tipvalue", "WiFi password"},
    {"PageSetting.xml", "edt_wifipasswd", "password", "true"},
    {"PageSetting.xml", "btn_setting_wifi", "width", "100"},
    {"PageSetting.xml", "chk_Chinese", "group", "Group_skin"},
    {"PageSetting.xml", "chk_Chinese", "selected", "true"},
    {"PageSetting.xml", "chk_Chinese", "text", "中文"},
    {"PageSetting.xml", "chk_English", "group", "Group_skin"},
    {"PageSetting.xml", "chk_English", "text", "English"},
    {"PageSetting.xml", "btn_cfg_back", "text", "返回"},
    {"PageSetting.xml", "btn_cfg_ok", "text", "确定"},
    {"PageHelp.xml", "tab_HelpPage", "selectedid", "0"},
    {"PageHelp.xml", "Play_client_help_CN", "bkcolor", "#ff202020"},
    {"PageTellUs.xml", "tab_TellUsPage", "selectedid", "0"},
    {"PageTellUs.xml", "about_url_btn", "showhtml", "true"},
    {"PageTellUs.xml", "about_url_btn", "textcolor", "ff6492CB"},
    {"InitLoading.xml", "loading_init", "frame", "20"},
    {"InitLoading.xml", "loading_init", "loadingimg", "loading.png"},
    {"InitLoading.xml", "loading_init", "width", "35"},
    {"InitLoading.xml", "loading_init", "height", "35"},
    {"WinSelectDev.xml", "WinSelectDev_lb", "text", "请选择要打开的摄像头："},
    {"WinSelectDev.xml", "DevList", "header", "hidden"},
    {"WinSelectDev.xml", "DevList", "itemselectedbkcolor", "#ff707070"},
    {"WinSelectDev.xml", "btn_dev_cancel", "text", "取消"},
    {"WinSelectDev.xml", "btn_dev_ok", "text", "确认"},
};

TEST_F(SkinLayouts, BehaviourAttributesHaveTheirValues) {
    for (const auto& row : kBehaviourAttributes) {
        SCOPED_TRACE(std::string(row.layout) + " " + row.name + " " + row.attribute);
        // Uses the first element with the name, which is enough because names are unique within
        // each window.
        const Element* element = Named(row.layout, row.name);
        ASSERT_NE(element, nullptr);
        // Checked apart from the value because Attr would return an empty string for a missing
        // attribute.
        ASSERT_TRUE(element->attributes.contains(row.attribute));
        EXPECT_EQ(element->Attr(row.attribute).toStdString(), row.value);
    }
}

TEST_F(SkinLayouts, BothContactLinksOpenTheSameWebAddress) {
    const auto links = FindByName(Get("PageTellUs.xml"), "about_url_btn");
    ASSERT_EQ(links.size(), 2u);
    // The address read from the first link is the reference both must share.
    const QString address = links[0]->Attr("userdata");
    EXPECT_TRUE(address.startsWith("https://"));
    EXPECT_EQ(links[1]->Attr("userdata"), address);
    for (const Element* link : links) {
        // Both links must wrap their text in {u} and {/u}.
        EXPECT_TRUE(link->Attr("text").startsWith("{u}"));
        EXPECT_TRUE(link->Attr("text").endsWith("{/u}"));
    }
}

TEST_F(SkinLayouts, WindowsHaveTheirSizeCaptionBandAndCorners) {
    struct Row {
        const char* layout;
        const char* size;
        const char* caption;
        const char* roundcorner;
    };
    const Row rows[] = {
        {"WinMainDlg.xml", "1000,700", "0,0,0,80", "5,5"},
        {"InitLoading.xml", "115,55", "", ""},
        {"WinSelectDev.xml", "520,360", "0,0,0,0", "5,5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.layout);
        const Element& window = *Get(row.layout).root;
        // Compared in lower case so both spellings of the window tag pass; the exact spelling is
        // checked below.
        EXPECT_EQ(window.tag.toLower(), "window");
        EXPECT_EQ(window.Attr("size").toStdString(), row.size);
        // An empty expected value passes when the attribute is missing, since Attr then returns an
        // empty string.
        EXPECT_EQ(window.Attr("caption").toStdString(), row.caption);
        EXPECT_EQ(window.Attr("roundcorner").toStdString(), row.roundcorner);
    }
    // The loading window's element is written in lower case; the kit accepts either.
    EXPECT_EQ(Get("InitLoading.xml").root->tag, "window");
}

TEST_F(SkinLayouts, WindowsDeclareTheirFonts) {
    struct Row {
        const char* layout;
        const char* id;
        const char* face;
        const char* size;
        bool isDefault;
    };
    const Row rows[] = {
        {"WinMainDlg.xml", "0", "宋体", "16", true},
        {"WinMainDlg.xml", "1", "宋体", "14", false},
        {"WinMainDlg.xml", "2", "宋体", "13", false},
        {"WinMainDlg.xml", "3", "宋体", "16", false},
        {"WinMainDlg.xml", "4", "宋体", "20", false},
        {"WinMainDlg.xml", "5", "微软雅黑", "17", false},
        {"InitLoading.xml", "0", "微软雅黑", "14", true},
        {"WinSelectDev.xml", "0", "微软雅黑", "16", true},
        {"WinSelectDev.xml", "1", "宋体", "14", false},
        {"WinSelectDev.xml", "2", "微软雅黑", "12", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.layout) + " font " + row.id);
        const Element* font = nullptr;
        // Only direct children of the root are searched; if two fonts shared an id, the last one
        // would be checked.
        for (const auto& child : Get(row.layout).root->children) {
            if (child->tag == "Font" && child->Attr("id") == row.id) {
                font = child.get();
            }
        }
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Attr("name").toStdString(), row.face);
        EXPECT_EQ(font->Attr("size").toStdString(), row.size);
        EXPECT_EQ(font->Attr("default") == "true", row.isDefault);
    }
    // Assumes the font is the first child of the loading window's root.
    const Element& loadingFont = *Get("InitLoading.xml").root->children.front();
    EXPECT_EQ(loadingFont.Attr("shared"), "true");
}

TEST_F(SkinLayouts, MainTabHoldsTheFivePagesInPageOrder) {
    const Element* tab = Named("WinMainDlg.xml", "tab_main");
    ASSERT_NE(tab, nullptr);
    const char* const pages[][2] = {{"vw_home", "PageHome.xml"},
                                    {"vw_setting", "PageSetting.xml"},
                                    {"vw_help", "PageHelp.xml"},
                                    {"vw_tellus", "PageTellUs.xml"},
                                    {"vw_gallery", "PageGallery.xml"}};
    // The count is checked first, since the loop indexes all five children.
    ASSERT_EQ(tab->children.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const Element& page = *tab->children[i];
        EXPECT_EQ(page.tag, "ChildLayoutEx");
        EXPECT_EQ(page.Attr("virtualwnd"), pages[i][0]);
        EXPECT_EQ(page.Attr("xmlfile"), pages[i][1]);
        // The page file must exist among the compiled-in resources, not just be named.
        EXPECT_TRUE(QFile::exists(SkinPath(page.Attr("xmlfile"))));
    }
}

TEST_F(SkinLayouts, LanguageVariantsAreChineseFirstThenEnglish) {
    for (const auto& [layout, tab, prefix] :
         {std::tuple{"PageHelp.xml", "tab_HelpPage", "Play_client_help_"},
          std::tuple{"PageTellUs.xml", "tab_TellUsPage", "Play_client_tellus_"}}) {
        SCOPED_TRACE(tab);
        // In these pages the root itself is the tab, and its two children are the language
        // variants.
        const Element& root = *Get(layout).root;
        EXPECT_EQ(root.Attr("name"), tab);
        ASSERT_EQ(root.children.size(), 2u);
        // The Chinese variant must come first, at index 0, and English at index 1.
        EXPECT_EQ(root.children[0]->Attr("name"), QString(prefix) + "CN");
        EXPECT_EQ(root.children[1]->Attr("name"), QString(prefix) + "EN");
    }
}

// The picker's placeholders and an empty format list: what the code must clear or fill.
TEST_F(SkinLayouts, ListsCarryOnlyTheirPlaceholders) {
    const Element* list = Named("WinSelectDev.xml", "DevList");
    ASSERT_NE(list, nullptr);
    // Exactly nine placeholder rows, all with the same height and font.
    ASSERT_EQ(list->children.size(), 9u);
    for (const auto& item : list->children) {
        EXPECT_EQ(item->tag, "ListLabelElement");
        EXPECT_EQ(item->Attr("height"), "25");
        EXPECT_EQ(item->Attr("font"), "2");
    }
    const Element* combo = Named("PageSetting.xml", "combo_format");
    ASSERT_NE(combo, nullptr);
    // The format combo must ship with no items.
    EXPECT_TRUE(combo->children.empty());
}

// --- images -------------------------------------------------------------------------------

struct ImageReference {
    QString file;
    // A null rectangle stands for the whole image.
    QRect source;  // empty: the whole image
};

// Turns "left,top,right,bottom" with exclusive right and bottom into a QRect; "0,0,21,16" gives
// (0,0)-(20,15), a 21x16 rectangle. Any other number of parts yields a null QRect, read as the
// whole image.
QRect ParseLtrb(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) {
        return {};
    }
    return QRect(QPoint(parts[0].toInt(), parts[1].toInt()),
                 QPoint(parts[2].toInt() - 1, parts[3].toInt() - 1));
}

// "name.png" or "file='name.png' source='l,t,r,b' dest='...'".
ImageReference ParseImageAttribute(const QString& value) {
    // Each match captures a key and its single-quoted value; keys other than file and source, such
    // as dest, are ignored.
    static const QRegularExpression pair(QStringLiteral("(\\w+)='([^']*)'"));
    ImageReference reference;
    // A value without '=' is a bare file name, and surrounding spaces are trimmed.
    if (!value.contains(QLatin1Char('='))) {
        reference.file = value.trimmed();
        return reference;
    }
    for (auto it = pair.globalMatch(value); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(1) == QLatin1String("file")) {
            reference.file = match.captured(2);
        } else if (match.captured(1) == QLatin1String("source")) {
            reference.source = ParseLtrb(match.captured(2));
        }
    }
    return reference;
}

bool IsImageAttribute(const QString& name) {
    // Covers normalimage, bkimage, selectedimage and the like, plus loadingimg, which does not end
    // in image.
    return name.endsWith(QLatin1String("image")) || name == QLatin1String("loadingimg");
}

TEST_F(SkinLayouts, EveryImageALayoutNamesIsInTheSkinAndCoversItsSourceRectangle) {
    int references = 0;
    // Named, not a structured binding: clang 14 cannot capture a binding in the lambda.
    for (const auto& entry : layouts_) {
        const QString& file = entry.first;
        // An ASSERT inside the lambda returns only from the lambda, so a failure skips the
        // remaining attributes of that one element and the walk goes on.
        entry.second.root->Visit([&](const Element& element) {
            for (auto it = element.attributes.cbegin(); it != element.attributes.cend(); ++it) {
                if (!IsImageAttribute(it.key())) {
                    continue;
                }
                ++references;
                SCOPED_TRACE((file + " " + element.Attr("name") + " " + it.key() + "=" + it.value())
                                 .toStdString());
                const ImageReference reference = ParseImageAttribute(it.value());
                ASSERT_FALSE(reference.file.isEmpty());
                // Loaded from the compiled-in resources, so an image present only on disk does not
                // count.
                const QImage image(SkinPath(reference.file));
                ASSERT_FALSE(image.isNull());
                EXPECT_TRUE(image.hasAlphaChannel());
                if (!reference.source.isNull()) {
                    // For example, source 0,0,21,16 on btn_max_normal.png needs the image to be at
                    // least 21x16.
                    EXPECT_TRUE(image.rect().contains(reference.source));
                }
            }
        });
    }
    // A floor on the number of references checked, so a parser that found no image attributes
    // would fail instead of passing vacuously.
    EXPECT_GT(references, 40);
}

TEST(SkinImages, HaveTheSizesTheLayoutsDrawThemAt) {
    // Outside the fixture, so the resources are set up here.
    ASSERT_TRUE(InitSkinResources());
    struct Row {
        const char* file;
        int width;
        int height;
    };
    const Row rows[] = {
        {"Page_set_bk.png", 1000, 700},
        {"Head_bk.png", 1000, 80},
        {"Home_normal.png", 38, 34},
        {"Home_hot.png", 38, 34},
        {"Setting_normal.png", 32, 34},
        {"Setting_hot.png", 32, 34},
        {"Help_normal.png", 34, 34},
        {"Help_hot.png", 34, 34},
        {"Tellus_normal.png", 32, 34},
        {"Tellus_hot.png", 32, 34},
        {"btn_min_normal.png", 17, 5},
        {"btn_min_hot.png", 17, 5},
        {"btn_max_normal.png", 21, 16},
        {"btn_max_hot.png", 21, 16},
        {"restore_normal.png", 21, 16},
        {"restore_hot.png", 21, 16},
        {"btn_close_normal.png", 19, 17},
        {"btn_close_hot.png", 19, 17},
        {"Video_bk.png", 65, 80},
        {"opt_video_normal.png", 44, 29},
        {"opt_video_hot.png", 44, 29},
        {"opt_video_clicked.png", 44, 29},
        {"opt_picture_normal.png", 42, 34},
        {"opt_picture_hot.png", 42, 34},
        {"decollator.png", 753, 1},
        {"wifi_ico.png", 34, 40},
        {"formal.png", 35, 35},
        {"skin_switch_ico.png", 41, 36},
        {"down_arrow.png", 16, 8},
        {"chk_normal.png", 184, 49},
        {"chk_hot.png", 184, 49},
        {"btn_OK_normal.png", 158, 54},
        {"btn_OK_hot.png", 158, 54},
        {"btn_savefile_normal.png", 24, 19},
        {"btn_savefile_hot.png", 24, 19},
        {"btn_savefile_pushed.png", 24, 19},
        {"help_test_hear.png", 12, 12},
        {"help_decollator.png", 862, 1},
        {"tellus_1.png", 18, 18},
        {"tellus_3.png", 18, 18},
        {"loading.png", 35, 700},
        {"WinSelectDev_bk.png", 520, 360},
        {"WinSelectDev_ico.png", 62, 62},
        {"WinSelectDev_list_bk.png", 408, 140},
        {"WinSelectDev_btn_bk.png", 158, 54},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const QImage image(SkinPath(row.file));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(row.width, row.height));
    }
    // Only the width of this image is fixed.
    EXPECT_EQ(QImage(SkinPath("help_text_bk.png")).width(), 963);
}

// The spinner shows band i of the strip as frame i: every band must hold a drawn frame, and
// consecutive frames must differ or the spinner would stand still.
TEST(SkinImages, SpinnerStripHoldsTwentyDistinctFramesTopDown) {
    ASSERT_TRUE(InitSkinResources());
    // Converted to ARGB32 so that qAlpha reads a real alpha value whatever format the file decodes
    // to.
    const QImage strip = QImage(SkinPath("loading.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(strip.size(), QSize(35, 700));
    // Starts null, so frame 0 is always different from it.
    QImage previous;
    for (int frame = 0; frame < 20; ++frame) {
        SCOPED_TRACE(frame);
        // Frame i is the 35x35 band starting at row i*35; frame 19 starts at row 665.
        const QImage band = strip.copy(0, frame * 35, 35, 35);
        int drawn = 0;
        for (int y = 0; y < band.height(); ++y) {
            for (int x = 0; x < band.width(); ++x) {
                drawn += qAlpha(band.pixel(x, y)) > 128 ? 1 : 0;
            }
        }
        // Over 60 of the band's 1225 pixels must have alpha above 128 to count as a drawn frame.
        EXPECT_GT(drawn, 60);
        // Only neighbours are compared, so a frame may repeat one further back.
        EXPECT_NE(band, previous);
        previous = band;
    }
    // Frame 19 is the band 665..700 and leads back into frame 0.
    EXPECT_NE(strip.copy(0, 665, 35, 35), strip.copy(0, 0, 35, 35));
}

}  // namespace
}  // namespace orvx::skintest
