// Screenshots of every page and of the picker in both languages, for people to look at. Runs
// only when ORVX_PAGES_SCREENSHOT_DIR names a folder:
//
//   ORVX_PAGES_SCREENSHOT_DIR=docs/screenshots
//   build/tests/ui/orvx_test_ui_pages --gtest_filter='PagesScreenshots.*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include "app/core/application.h"
#include "base/window_messages.h"
#include "kit/edit.h"
#include "kit/list.h"
#include "pages_test_host.h"
#include "ui/pages/main_window_pages.h"
#include "ui/pages/win_select_dev.h"

namespace orvx {
namespace {

// Processing pending events first lets layout and painting settle before grab() captures the
// window. The result is false when the PNG could not be written.
bool Save(QWidget* window, const QString& folder, const QString& name) {
    QApplication::processEvents();
    return window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG");
}

TEST(PagesScreenshots, EveryPageAndThePickerInBothLanguages) {
    const QString folder = qEnvironmentVariable("ORVX_PAGES_SCREENSHOT_DIR");
    // Skipped rather than failed, so ordinary runs without the variable stay green.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "ORVX_PAGES_SCREENSHOT_DIR is not set";
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    const char* pages[] = {"home", "settings", "help", "contact"};
    // The settings are set before each host opens, so every page is loaded with that language and
    // those folders.
    for (const int32_t language : {0, 1}) {
        const QString code = language == 0 ? QStringLiteral("zh") : QStringLiteral("en");
        SettingsValues settings;
        settings.language = language;
        settings.videoFolder = u"/home/user/Videos/orvx";
        settings.pictureFolder = u"/home/user/Pictures/orvx";
        settings.wifiName = u"PipeCam01";
        settings.wifiPassword = u"20261216";
        Application::Instance().SetSettings(settings);
        PagesTestHost host;
        ASSERT_TRUE(host.Open());
        FormatMap formats;
        formats[u"MJPG-1280*720-30FPS"].isCurrent = true;
        formats[u"MJPG-1920*1080-30FPS"] = VideoFormat{};
        // The address of a stack map is sent; it stays alive until the end of this loop body. One
        // entry is marked current, so the combo shows a selection in the screenshot.
        SendMessage(host.Handle(), WM_FORMATS_READY, reinterpret_cast<uintptr_t>(&formats));
        for (int32_t page = 0; page < 4; ++page) {
            ShowPage(host.Manager(), page);
            // The layout is flushed before each grab so the newly shown page is measured and
            // placed.
            host.Manager().FlushLayout(true);
            EXPECT_TRUE(Save(host.Widget(), folder,
                             QStringLiteral("pages-%1-%2").arg(QLatin1String(pages[page]), code)));
        }
        // The settings page after a rejected WiFi name and password: both borders red.
        ShowPage(host.Manager(), 1);
        // A 3-character name and a password containing a letter fail the send checks, which turns
        // both borders red.
        ASSERT_TRUE(host.Type(QStringLiteral("edt_wifiname"), QStringLiteral("abc")));
        ASSERT_TRUE(host.Type(QStringLiteral("edt_wifipasswd"), QStringLiteral("1234567a")));
        ASSERT_TRUE(host.Click(QStringLiteral("btn_setting_wifi")));
        EXPECT_TRUE(Save(host.Widget(), folder,
                         QStringLiteral("pages-settings-invalid-wifi-%1").arg(code)));

        DeviceMap devices;
        devices[0] = CaptureDevice{u"USB 2.0 Camera", u"/dev/video0"};
        devices[1] = CaptureDevice{u"Endoscope HD", u"/dev/video2"};
        // The entry with an empty device path appears in the list like the others.
        devices[2] = CaptureDevice{u"Wifi_Camera", u""};
        int32_t selected = 0;
        // Runs inside the picker's modal run started by Show below. The loop keeps the last
        // visible widget with the picker's class name.
        QTimer::singleShot(0, [&] {
            QWidget* picker = nullptr;
            (void)QTest::qWaitFor(
                [&] {
                    for (QWidget* widget : QApplication::topLevelWidgets()) {
                        if (widget->isVisible() &&
                            widget->objectName() == WinSelectDev::kClassName) {
                            picker = widget;
                        }
                    }
                    return picker != nullptr;
                },
                5000);
            if (picker == nullptr) {
                ADD_FAILURE() << "no picker";
                return;
            }
            (void)QTest::qWaitForWindowExposed(picker);
            picker->repaint();
            PagesTestHost::Drain();
            if (auto* list = picker->findChild<UiList*>(QStringLiteral("DevList"))) {
                // Highlights the second device so the picture shows a selection that differs from
                // the default first row.
                list->SelectItem(1, false, true);
            }
            EXPECT_TRUE(Save(picker, folder, QStringLiteral("pages-picker-%1").arg(code)));
            // Escape ends the modal run; Show then returns 1, which the expectation below checks.
            QTest::keyClick(picker, Qt::Key_Escape);
        });
        WinSelectDev picker(devices, &selected, Application::Instance());
        EXPECT_EQ(picker.Show(&host), 1);
    }
}

}  // namespace
}  // namespace orvx
