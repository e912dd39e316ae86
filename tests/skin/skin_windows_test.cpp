// The skin's windows as the kit builds them: every named control is there with its kind, and
// the default geometry is the one the code relies on (the video area 0,80 935 x 620, the side
// bar 65 wide, the picker 520 x 360, the loading window 115 x 55).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/control.h"
#include "kit/list.h"
#include "kit/skin.h"
#include "skin/skin_resource.h"
#include "tests/skin/named_controls.h"
#include "tools/skin-shot/skin_preview.h"
#include "ui/controls/loading_ui.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/main_window_pages.h"

namespace orvx {
namespace {

// Where a control sits in its window's client area.
QRect WindowRect(const UiControl* control) {
    return QRect(control->mapTo(control->window(), QPoint(0, 0)), control->size());
}

class SkinWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "orvx_test_skin_windows";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) {
            app_ = new QApplication(argc, argv);
        }
    }

    // Builds, shows and lays out a window; null when it cannot be built.
    std::unique_ptr<SkinPreviewWindow> Open(const char* layout) {
        auto window = std::make_unique<SkinPreviewWindow>(QLatin1String(layout));
        if (!window->Create(nullptr, QStringLiteral("test"))) {
            return nullptr;
        }
        window->ShowWindow(true, false);
        Settle(*window);
        return window;
    }

    static void Settle(SkinPreviewWindow& window) {
        QApplication::processEvents();
        window.Manager().FlushLayout(true);
    }

    static QApplication* app_;
};
QApplication* SkinWindow::app_ = nullptr;

using test::kNamedControls;

// The kit reads the skin where the skin library puts it, flat under one prefix.
TEST_F(SkinWindow, KitReadsTheSkinFromItsCompiledInPrefix) {
    EXPECT_STREQ(kSkinRoot, kSkinResourcePrefix);
    const QDir skin(QString::fromLatin1(kSkinRoot));
    EXPECT_TRUE(skin.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    for (const auto layout : kSkinLayoutFiles) {
        const QString file = QString::fromLatin1(layout.data(), layout.size());
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(ReadSkinFile(QString::fromLatin1(kSkinRoot), file).isEmpty());
    }
}

// Pages are loaded into the main window, so their controls are found through it.
TEST_F(SkinWindow, EveryNamedControlIsFoundThroughItsWindowWithItsKind) {
    for (const char* layout : {"WinMainDlg.xml", "InitLoading.xml", "WinSelectDev.xml"}) {
        SCOPED_TRACE(layout);
        auto window = Open(layout);
        ASSERT_NE(window, nullptr);
        for (const auto& control : kNamedControls) {
            if (std::string(control.window) != layout) {
                continue;
            }
            SCOPED_TRACE(control.name);
            UiControl* found = window->FindControl(QLatin1String(control.name));
            ASSERT_NE(found, nullptr);
            if (std::string(control.tag) == "WndMediaDisplay") {
                EXPECT_NE(dynamic_cast<CWndUI*>(found), nullptr);
            } else {
                EXPECT_EQ(found->ClassName().toStdString(), control.KitClass());
            }
        }
    }
}

TEST_F(SkinWindow, MainWindowPlacesHeaderPagesAndVideoAreaAtTheirDefaultRectangles) {
    auto window = Open("WinMainDlg.xml");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Widget()->size(), QSize(1000, 700));
    const FourInts caption = window->Manager().Caption();
    EXPECT_EQ(caption.bottom, 80);  // the drag band is the header
    EXPECT_EQ(caption.left + caption.top + caption.right, 0);

    const struct {
        const char* name;
        QRect rect;
    } rows[] = {
        {"layout_bk", {0, 0, 1000, 700}},         {"Hori_header", {0, 0, 1000, 80}},
        {"opt_home", {10, 11, 61, 61}},           {"opt_cfg", {121, 11, 61, 61}},
        {"opt_help", {232, 11, 61, 61}},          {"opt_tellus", {343, 11, 61, 61}},
        {"btn_close", {955, 25, 30, 30}},         {"btn_max", {894, 25, 30, 30}},
        {"btn_min", {833, 31, 30, 30}},           {"tab_main", {0, 80, 1000, 620}},
        {"Play_client_home", {0, 80, 1000, 620}}, {"btn_playbk", {0, 80, 935, 620}},
        {"lab_Recodetime", {935, 80, 65, 22}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UiControl* control = window->FindControl(QLatin1String(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(WindowRect(control), row.rect);
    }

    // With a picture shown, the video area takes the placeholder's place: 935 x 620 below the
    // header, left of the 65-pixel side bar, where its hosted surface was created.
    auto* media = dynamic_cast<CWndUI*>(window->FindControl(QStringLiteral("WndMedia")));
    ASSERT_NE(media, nullptr);
    ASSERT_NE(media->Surface(), nullptr);
    EXPECT_FALSE(media->Surface()->isVisible());
    window->FindControl(QStringLiteral("btn_playbk"))->SetVisible(false);
    media->SetVisible(true);
    Settle(*window);
    EXPECT_EQ(WindowRect(media), QRect(0, 80, 935, 620));
    EXPECT_EQ(media->Surface()->geometry(), QRect(0, 80, 935, 620));
    EXPECT_TRUE(media->Surface()->isVisible());
}

TEST_F(SkinWindow, SettingsFormKeepsItsColumnsAligned) {
    auto window = Open("WinMainDlg.xml");
    ASSERT_NE(window, nullptr);
    ShowPage(window->Manager(), 1);
    Settle(*window);
    const auto at = [&](const char* name) {
        UiControl* control = window->FindControl(QLatin1String(name));
        return control != nullptr ? WindowRect(control) : QRect();
    };
    // Both WiFi fields start in one column, both language choices in another.
    EXPECT_EQ(at("edt_wifiname").left(), at("edt_wifipasswd").left());
    EXPECT_EQ(at("edt_wifiname"), QRect(486, 80 + 1 + 33 + 8, 200, 30));
    EXPECT_EQ(at("combo_format").size(), QSize(304, 30));
    EXPECT_EQ(std::abs(at("chk_Chinese").left() - at("chk_English").left()), 1);
    EXPECT_EQ(at("btn_cfg_back").size(), QSize(158, 54));
    EXPECT_EQ(at("btn_cfg_ok").left() - at("btn_cfg_back").right() - 1, 52);
}

TEST_F(SkinWindow, PickerHasItsSizeListAndButtonRow) {
    auto window = Open("WinSelectDev.xml");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Widget()->size(), QSize(520, 360));
    const struct {
        const char* name;
        QRect rect;
    } rows[] = {
        {"WinSelectDev_lb", {56, 83, 154, 20}},
        {"DevList", {76, 125, 380, 100}},
        {"btn_dev_cancel", {76, 251, 158, 54}},
        {"btn_dev_ok", {286, 251, 158, 54}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        UiControl* control = window->FindControl(QLatin1String(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(WindowRect(control), row.rect);
    }
    auto* list = window->Manager().Find<UiList>(QStringLiteral("DevList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 9);  // the placeholders the picker removes before showing
}

TEST_F(SkinWindow, LoadingWindowShowsTheSpinnerBesideItsText) {
    auto window = Open("InitLoading.xml");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Widget()->size(), QSize(115, 55));
    auto* spinner = window->Manager().Find<CLoadingUI>(QStringLiteral("loading_init"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->FrameCount(), 20);
    EXPECT_EQ(spinner->StripImage(), "loading.png");
    ASSERT_TRUE(ShowSpinnerFrame(spinner, 19));
    Settle(*window);
    EXPECT_EQ(WindowRect(spinner), QRect(0, 10, 35, 35));
    // The last frame is the strip's band 665..700.
    EXPECT_EQ(spinner->BkImage(), "file='loading.png' source='0,665,35,700'");
}

}  // namespace
}  // namespace orvx
