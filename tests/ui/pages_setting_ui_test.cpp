// The settings page driven through a main window: WiFi checks, OK, Back, folders and formats.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>

#include <string>

#include "app/core/application.h"
#include "base/folders.h"
#include "base/qt_text.h"
#include "base/text.h"
#include "base/window_messages.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/edit.h"
#include "kit/list.h"
#include "pages_test_host.h"
#include "ui/pages/language_texts.h"
#include "ui/pages/main_window_pages.h"

namespace orvx {
namespace {

// Language 0 makes the Chinese option start selected. The WiFi values are valid, so rejected input
// shows up as unchanged stored values.
SettingsValues StartingSettings() {
    SettingsValues settings;
    settings.language = 0;
    settings.videoFolder = u"/srv/camera/video";
    settings.pictureFolder = u"/srv/camera/picture";
    settings.wifiName = u"OldCam";
    settings.wifiPassword = u"11112222";
    return settings;
}

// Returns an empty array when the file cannot be opened, so "before" and "after" comparisons still
// work when no file exists yet.
QByteArray ConfigFile() {
    QFile file(ToQString(DataFolder()) + QStringLiteral("config.cfg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only fully opaque pure red counts; any other colour, including a translucent red, does not.
bool IsRed(const UiControl* edit) {
    return edit->BorderColor() == QColor(0xff, 0, 0, 0xff);
}
// An alpha of 0 is how a cleared border colour shows, whatever the RGB parts hold.
bool HasNoBorderColour(const UiControl* edit) {
    return edit->BorderColor().alpha() == 0;
}

class SettingPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application::Instance().SetSettings(StartingSettings());
        ASSERT_TRUE(host.Open());
        // Page 1 is the settings page. Layout is flushed so the edits exist and have geometry
        // before the tests type into them.
        ShowPage(host.Manager(), 1);
        host.Manager().FlushLayout(true);
        nameEdit = host.Find<UiEdit>(QStringLiteral("edt_wifiname"));
        passwordEdit = host.Find<UiEdit>(QStringLiteral("edt_wifipasswd"));
        ASSERT_NE(nameEdit, nullptr);
        ASSERT_NE(passwordEdit, nullptr);
    }

    PagesTestHost host;
    UiEdit* nameEdit = nullptr;
    UiEdit* passwordEdit = nullptr;
};

TEST_F(SettingPageTest, LoadsTheSettingsWithThePasswordMasked) {
    EXPECT_EQ(host.Find<UiEdit>(QStringLiteral("edt_video"))->Text(), "/srv/camera/video");
    EXPECT_EQ(host.Find<UiEdit>(QStringLiteral("edt_picture"))->Text(), "/srv/camera/picture");
    EXPECT_EQ(nameEdit->Text(), "OldCam");
    EXPECT_EQ(passwordEdit->Text(), "11112222");
    EXPECT_TRUE(passwordEdit->IsPasswordMode());
    EXPECT_EQ(passwordEdit->LineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(host.Find<UiOption>(QStringLiteral("chk_Chinese"))->IsSelected());
}

struct WifiCase {
    const char* what;
    std::u16string name;
    std::u16string password;
    bool nameRed;
    bool passwordRed;
};

// The table sets the rules. A name of 4 to 10 ASCII units passes, while 3 or 11 units or the
// 4-unit Chinese name fail. A password passes only as exactly 8 digits. Settings are stored and
// one apply is posted only when both fields pass.
TEST_F(SettingPageTest, SendsTheWifiSettingsOnlyWhenNameAndPasswordPassTheirChecks) {
    const WifiCase cases[] = {
        {"name of 3 units", u"abc", u"12345678", true, false},
        {"name of 4 units", u"abcd", u"12345678", false, false},
        {"name of 10 units", u"abcdefghij", u"87654321", false, false},
        {"name of 11 units", u"abcdefghijk", u"12345678", true, false},
        {"Chinese name", u"我的相机", u"12345678", true, false},
        {"7 digits", u"MyCam1", u"1234567", false, true},
        {"9 digits", u"MyCam1", u"123456789", false, true},
        {"8 characters with a letter", u"MyCam1", u"1234567a", false, true},
        {"valid name, invalid password", u"GoodName", u"12", false, true},
    };
    for (const WifiCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting before each case means "unchanged" always means OldCam/11112222, not the
        // previous case's accepted values.
        Application::Instance().SetSettings(StartingSettings());
        // Both start red, so a valid field visibly loses its colour.
        nameEdit->SetBorderColor(QColor(0xff, 0, 0));
        passwordEdit->SetBorderColor(QColor(0xff, 0, 0));
        const int postedBefore = host.applyWifiPosted;
        ASSERT_TRUE(host.Type(QStringLiteral("edt_wifiname"), ToQString(c.name)));
        ASSERT_TRUE(host.Type(QStringLiteral("edt_wifipasswd"), ToQString(c.password)));
        ASSERT_TRUE(host.Click(QStringLiteral("btn_setting_wifi")));
        host.Drain();

        EXPECT_EQ(IsRed(nameEdit), c.nameRed);
        EXPECT_EQ(HasNoBorderColour(nameEdit), !c.nameRed);
        EXPECT_EQ(IsRed(passwordEdit), c.passwordRed);
        EXPECT_EQ(HasNoBorderColour(passwordEdit), !c.passwordRed);
        const bool accepted = !c.nameRed && !c.passwordRed;
        const SettingsValues stored = Application::Instance().Settings();
        EXPECT_EQ(stored.wifiName, accepted ? c.name : u"OldCam");
        EXPECT_EQ(stored.wifiPassword, accepted ? c.password : u"11112222");
        // The counter difference is 1 for an accepted pair and 0 for a rejected one, so a rejected
        // case never posts.
        EXPECT_EQ(host.applyWifiPosted - postedBefore, accepted ? 1 : 0);
    }
}

TEST_F(SettingPageTest, FocusLossChecksOnlyTheLength) {
    struct FocusCase {
        const char* what;
        const char* edit;
        std::u16string text;
        bool red;
    };
    // Focus loss checks only length. A 4-unit Chinese name and an 8-character password containing
    // a letter stay uncoloured here, though both fail the send check.
    const FocusCase cases[] = {
        {"name of 3", "edt_wifiname", u"abc", true},
        {"name of 4", "edt_wifiname", u"abcd", false},
        {"name of 11", "edt_wifiname", u"abcdefghijk", true},
        {"Chinese name of 4", "edt_wifiname", u"我的相机", false},
        {"password of 7", "edt_wifipasswd", u"1234567", true},
        {"password of 9", "edt_wifipasswd", u"123456789", true},
        {"8 with a letter", "edt_wifipasswd", u"1234567a", false},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString::fromLatin1(c.edit);
        // A colour that is neither red nor cleared is set first, so each outcome proves the focus
        // check repainted the border.
        host.Find<UiEdit>(name)->SetBorderColor(QColor(0x12, 0x34, 0x56));
        ASSERT_TRUE(host.Type(name, ToQString(c.text)));
        ASSERT_TRUE(host.FocusInAndOut(name));
        EXPECT_EQ(IsRed(host.Find<UiEdit>(name)), c.red);
        EXPECT_EQ(HasNoBorderColour(host.Find<UiEdit>(name)), !c.red);
    }
    // The 8-character password with a letter passed the focus check but fails the send.
    ASSERT_TRUE(host.Type(QStringLiteral("edt_wifiname"), QStringLiteral("abcd")));
    ASSERT_TRUE(host.Click(QStringLiteral("btn_setting_wifi")));
    host.Drain();
    EXPECT_TRUE(IsRed(passwordEdit));
    EXPECT_EQ(host.applyWifiPosted, 0);
}

TEST_F(SettingPageTest, BackKeepsTheChosenFolderOnThePageButNotInTheSettings) {
    // browseAnswers queues the folder dialog's answer, and browseTitles records each dialog title
    // in order.
    host.browseAnswers.push_back(QStringLiteral("/media/usb/videos"));
    ASSERT_TRUE(host.Click(QStringLiteral("btn_video_save")));
    ASSERT_EQ(host.browseTitles.size(), 1u);
    EXPECT_EQ(host.browseTitles[0], ToQString(kVideoFolderBrowserTitle));
    EXPECT_EQ(host.Find<UiEdit>(QStringLiteral("edt_video"))->Text(), "/media/usb/videos");
    const QByteArray fileBefore = ConfigFile();

    // Back switches to page 0 without touching the settings or the config file, and without
    // changing the format. The edit keeps the chosen folder for the next visit.
    ASSERT_TRUE(host.Click(QStringLiteral("btn_cfg_back")));
    EXPECT_EQ(host.switchedPages, std::vector<int32_t>{0});
    EXPECT_EQ(host.Find<UiTabLayout>(QStringLiteral("tab_main"))->CurSel(), 0);
    EXPECT_TRUE(host.Find<UiOption>(QStringLiteral("opt_home"))->IsSelected());
    EXPECT_EQ(Application::Instance().Settings().videoFolder, u"/srv/camera/video");
    EXPECT_EQ(ConfigFile(), fileBefore);
    EXPECT_EQ(host.Find<UiEdit>(QStringLiteral("edt_video"))->Text(), "/media/usb/videos");
    EXPECT_TRUE(host.changedFormats.empty());
}

TEST_F(SettingPageTest, OkCopiesSwitchesToHomeSavesThenChangesTheFormat) {
    host.browseAnswers.push_back(QStringLiteral("/media/usb/pictures"));
    ASSERT_TRUE(host.Click(QStringLiteral("btn_picture_save")));
    EXPECT_EQ(host.browseTitles.at(0), ToQString(kPictureFolderBrowserTitle));
    // What the format change sees tells the order: the page switch and the save came first.
    std::vector<int32_t> pagesWhenFormatChanged;
    QByteArray fileWhenFormatChanged;
    // The value "unset" differs from every possible label, so an empty label afterwards proves the
    // changer was called.
    std::u16string label = u"unset";
    host.SettingPage().SetFormatChanger([&](const std::u16string& changed) {
        label = changed;
        pagesWhenFormatChanged = host.switchedPages;
        // These snapshots are taken at format-change time. A recorded page 0 and the new folder in
        // the file prove the page switch and save had already happened.
        fileWhenFormatChanged = ConfigFile();
    });

    ASSERT_TRUE(host.Click(QStringLiteral("btn_cfg_ok")));
    EXPECT_EQ(Application::Instance().Settings().pictureFolder, u"/media/usb/pictures");
    EXPECT_EQ(Application::Instance().Settings().videoFolder, u"/srv/camera/video");
    EXPECT_EQ(pagesWhenFormatChanged, std::vector<int32_t>{0});
    EXPECT_TRUE(fileWhenFormatChanged.contains("/media/usb/pictures"));
    // The combo is empty: an empty label is handed on.
    EXPECT_EQ(label, u"");
    EXPECT_TRUE(host.Find<UiOption>(QStringLiteral("opt_home"))->IsSelected());
}

TEST_F(SettingPageTest, OkStoresWifiTextThatFailedTheChecksAsTyped) {
    ASSERT_TRUE(host.Type(QStringLiteral("edt_wifiname"), QStringLiteral("ab")));
    ASSERT_TRUE(host.Type(QStringLiteral("edt_wifipasswd"), QStringLiteral("12")));
    // OK stores the WiFi fields as typed, without the send checks, and posts no apply.
    ASSERT_TRUE(host.Click(QStringLiteral("btn_cfg_ok")));
    host.Drain();
    EXPECT_EQ(Application::Instance().Settings().wifiName, u"ab");
    EXPECT_EQ(Application::Instance().Settings().wifiPassword, u"12");
    EXPECT_EQ(host.applyWifiPosted, 0);
}

TEST_F(SettingPageTest, CancelledFolderChoicesChangeNothingAndLongFoldersAreTaken) {
    auto* edit = host.Find<UiEdit>(QStringLiteral("edt_video"));
    // An empty answer is how a cancelled dialog is fed in; the edit keeps its old folder.
    host.browseAnswers.push_back(QString());
    ASSERT_TRUE(host.Click(QStringLiteral("btn_video_save")));
    EXPECT_EQ(edit->Text(), "/srv/camera/video");

    // A path of more than 259 units is taken as it is.
    const QString deep = QStringLiteral("/") + QString(200, QLatin1Char('a')) +
                         QStringLiteral("/") + QString(200, QLatin1Char('b'));
    // 1 + 200 + 1 + 200 = 402 units, well over 259, and the edit shows the path whole.
    host.browseAnswers.push_back(deep);
    ASSERT_TRUE(host.Click(QStringLiteral("btn_video_save")));
    EXPECT_EQ(edit->Text(), deep);
}

TEST_F(SettingPageTest, FillsTheFormatListInOrderAndSelectsTheCurrentEntry) {
    std::vector<std::pair<QString, uintptr_t>> itemSelects;
    // Records only item-select notifications from the format combo, keeping the index each one
    // carried in wParam.
    host.Manager().AddNotifier([&](Notification& notification) {
        if (notification.type == QLatin1String(notify::kItemSelect) &&
            notification.sender != nullptr &&
            notification.sender->Name() == QLatin1String("combo_format")) {
            itemSelects.emplace_back(notification.sender->Name(), notification.wParam);
        }
    });
    auto* combo = host.Find<UiCombo>(QStringLiteral("combo_format"));
    ASSERT_NE(combo, nullptr);
    combo->SetEnabled(false);
    FormatMap stale;
    stale[u"OLD-1*1-1FPS"] = VideoFormat{};
    // A stale list is loaded into a disabled combo first. A count of 3 afterwards proves the
    // refill replaces entries rather than appending, and the combo ends up enabled again.
    SendMessage(host.Handle(), WM_FORMATS_READY, reinterpret_cast<uintptr_t>(&stale));

    FormatMap formats;
    formats[u"YUY2-640*480-30FPS"] = VideoFormat{};
    formats[u"MJPG-1920*1080-30FPS"] = VideoFormat{};
    formats[u"MJPG-1280*720-30FPS"].isCurrent = true;
    SendMessage(host.Handle(), WM_FORMATS_READY, reinterpret_cast<uintptr_t>(&formats));

    EXPECT_TRUE(combo->IsEnabled());
    ASSERT_EQ(combo->Count(), 3);
    // Entries come out in text order, regardless of insertion order. The current one,
    // MJPG-1280*720, sits at index 0 and is selected with a notification carrying 0.
    EXPECT_EQ(combo->ItemAt(0)->Text(), "MJPG-1280*720-30FPS");
    EXPECT_EQ(combo->ItemAt(1)->Text(), "MJPG-1920*1080-30FPS");
    EXPECT_EQ(combo->ItemAt(2)->Text(), "YUY2-640*480-30FPS");
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(combo->Text(), "MJPG-1280*720-30FPS");
    ASSERT_FALSE(itemSelects.empty());
    EXPECT_EQ(itemSelects.back().second, 0u);

    // The user's choice takes effect on OK, not before.
    combo->SelectItem(2, false, true);
    EXPECT_TRUE(host.changedFormats.empty());
    ASSERT_TRUE(host.Click(QStringLiteral("btn_cfg_ok")));
    EXPECT_EQ(host.changedFormats, std::vector<std::u16string>{u"YUY2-640*480-30FPS"});
}

}  // namespace
}  // namespace orvx
