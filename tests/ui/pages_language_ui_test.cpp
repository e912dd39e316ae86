// Language texts, page switches, relayouts and the help and contact pages on the real layouts.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <string>

#include "app/core/application.h"
#include "base/qt_text.h"
#include "base/window_messages.h"
#include "kit/attributes.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/edit.h"
#include "pages_test_host.h"
#include "ui/pages/language_texts.h"
#include "ui/pages/main_window_pages.h"
#include "ui/pages/maker_contact.h"
#include "ui/pages/page_texts.h"

namespace orvx {
namespace {

// Visits the root first and then, depth first, the items of every UiContainer in their order.
void ForEachControl(UiControl* root, const std::function<void(UiControl*)>& visit) {
    visit(root);
    if (auto* container = dynamic_cast<UiContainer*>(root)) {
        for (UiControl* child : container->Items()) {
            ForEachControl(child, visit);
        }
    }
}

// Collects non-empty texts in visit order, so looking up an empty string never succeeds.
QStringList TextsUnder(UiControl* root) {
    QStringList texts;
    ForEachControl(root, [&](UiControl* control) {
        if (!control->Text().isEmpty()) {
            texts << control->Text();
        }
    });
    return texts;
}

// Returns the first match in depth-first order. The search is limited to one root because both
// language variants hold a control named about_url_btn.
UiControl* FindUnder(UiControl* root, const QString& name) {
    UiControl* found = nullptr;
    ForEachControl(root, [&](UiControl* control) {
        if (found == nullptr && control->Name() == name) {
            found = control;
        }
    });
    return found;
}

class PagesLanguageTest : public ::testing::Test {
protected:
    // The language is written into the application's settings before host.Open, so the window is
    // built in that language.
    void Open(int32_t language) {
        SettingsValues settings = Application::Instance().Settings();
        settings.language = language;
        Application::Instance().SetSettings(settings);
        ASSERT_TRUE(host.Open());
    }

    // Checks every cell of the language's column on the controls.
    void ExpectColumn(UiLanguage language) {
        // Empty cells are skipped because a column may leave a property unset. That property then
        // keeps the value set before, as btn_setting_wifi's width shows below.
        for (const LanguageRule& rule : LanguageRules()) {
            const QString value = ToQString(RuleValue(rule, language));
            if (value.isEmpty()) {
                continue;
            }
            SCOPED_TRACE(ToQString(rule.control).toStdString() + " " +
                         ToQString(AttributeName(rule.property)).toStdString());
            UiControl* control = host.Manager().FindControl(ToQString(rule.control));
            ASSERT_NE(control, nullptr);
            // Each property is read through its own accessor: Width through toInt, Padding through
            // ParseMargins, and TipValue through a cast to UiEdit.
            switch (rule.property) {
                case TextProperty::Text:
                    EXPECT_EQ(control->Text(), value);
                    break;
                case TextProperty::Width:
                    EXPECT_EQ(control->FixedWidth(), value.toInt());
                    break;
                case TextProperty::Padding:
                    EXPECT_EQ(control->Padding(), ParseMargins(value));
                    break;
                case TextProperty::TipValue:
                    EXPECT_EQ(dynamic_cast<UiEdit*>(control)->TipValue(), value);
                    break;
            }
        }
    }

    PagesTestHost host;
};

TEST_F(PagesLanguageTest, TheRadiosSwitchEveryTextAndSaveTheLanguage) {
    Open(0);
    ExpectColumn(UiLanguage::Chinese);
    // 100 here comes from the layout, since the Chinese column sets no width for this button.
    EXPECT_EQ(host.Find<UiControl>(QStringLiteral("btn_setting_wifi"))->FixedWidth(), 100);
    ShowPage(host.Manager(), 1);

    // Clicking the English radio applies the English column, saves language 1 and moves the help
    // and contact tabs to item 1. The two radio labels keep their own-language texts.
    ASSERT_TRUE(host.Click(QStringLiteral("chk_English")));
    ExpectColumn(UiLanguage::English);
    EXPECT_EQ(Application::Instance().Settings().language, 1);
    EXPECT_EQ(host.Find<UiTabLayout>(QStringLiteral("tab_HelpPage"))->CurSel(), 1);
    EXPECT_EQ(host.Find<UiTabLayout>(QStringLiteral("tab_TellUsPage"))->CurSel(), 1);
    EXPECT_EQ(host.Find<UiControl>(QStringLiteral("chk_English"))->Text(), "English");
    EXPECT_EQ(host.Find<UiControl>(QStringLiteral("chk_Chinese"))->Text(),
              QString::fromUtf8("中文"));

    ASSERT_TRUE(host.Click(QStringLiteral("chk_Chinese")));
    ExpectColumn(UiLanguage::Chinese);
    EXPECT_EQ(Application::Instance().Settings().language, 0);
    EXPECT_EQ(host.Find<UiTabLayout>(QStringLiteral("tab_HelpPage"))->CurSel(), 0);
    // The Chinese column sets no width for this button: it keeps English's 90.
    EXPECT_EQ(host.Find<UiControl>(QStringLiteral("btn_setting_wifi"))->FixedWidth(), 90);
}

TEST_F(PagesLanguageTest, AnUnknownLanguageValueShowsEnglishAndOkStoresOne) {
    // 7 is neither 0 nor 1. It shows English selected, and pressing OK then stores 1.
    Open(7);
    EXPECT_TRUE(host.Find<UiOption>(QStringLiteral("chk_English"))->IsSelected());
    EXPECT_FALSE(host.Find<UiOption>(QStringLiteral("chk_Chinese"))->IsSelected());
    ExpectColumn(UiLanguage::English);
    ShowPage(host.Manager(), 1);
    ASSERT_TRUE(host.Click(QStringLiteral("btn_cfg_ok")));
    EXPECT_EQ(Application::Instance().Settings().language, 1);
}

TEST_F(PagesLanguageTest, SwitchPageSelectsThePageItsTabAndTheBackground) {
    Open(0);
    UiControl* background = host.Find<UiControl>(QStringLiteral("layout_bk"));
    auto* tab = host.Find<UiTabLayout>(QStringLiteral("tab_main"));
    const char* tabs[] = {"opt_home", "opt_cfg", "opt_help", "opt_tellus"};
    // Pages 1 to 3 each reset the background to Page_set_bk.png whatever it held before. Page 0
    // leaves it as it is, which is why "other.png" survives below.
    for (int32_t page : {2, 3, 1}) {
        SCOPED_TRACE(page);
        background->SetBkImage(QStringLiteral("other.png"));
        // WM_SWITCH_PAGE carries the page index as its parameter, and tabs[page] is that page's
        // option.
        SendMessage(host.Handle(), WM_SWITCH_PAGE, static_cast<uintptr_t>(page));
        EXPECT_EQ(tab->CurSel(), page);
        EXPECT_EQ(background->BkImage(), "Page_set_bk.png");
        EXPECT_TRUE(host.Find<UiOption>(QString::fromLatin1(tabs[page]))->IsSelected());
    }
    background->SetBkImage(QStringLiteral("other.png"));
    SendMessage(host.Handle(), WM_SWITCH_PAGE, 0);
    EXPECT_EQ(tab->CurSel(), 0);
    EXPECT_EQ(background->BkImage(), "other.png");
    EXPECT_TRUE(host.Find<UiOption>(QStringLiteral("opt_home"))->IsSelected());
}

TEST_F(PagesLanguageTest, MaximisedAndRestoredRelayoutsMoveTheForms) {
    Open(0);
    auto inset = [&](const char* name) {
        return host.Find<UiContainer>(QString::fromLatin1(name))->Inset();
    };
    // 1920 leaves 1855 for the video, 65 less, the side bar's width.
    const MaximisedLayout wide = ApplyMaximisedPageInsets(host.Manager(), {1920, 1017, 1080});
    EXPECT_EQ(wide.videoWidth, 1855);
    EXPECT_EQ(inset("Vertical_CN"), QMargins(551, 54, 0, 0));
    EXPECT_EQ(inset("Play_client_help_CN"), QMargins(459, 54, 0, 0));
    EXPECT_EQ(inset("Play_client_help_EN"), QMargins(459, 54, 0, 0));
    EXPECT_EQ(inset("Play_client_tellus_CN"), QMargins(471, 54, 0, 0));
    EXPECT_EQ(inset("Play_client_tellus_EN"), QMargins(471, 54, 0, 0));

    // W / 2 = 456: the contact pages keep the inset they had.
    ApplyMaximisedPageInsets(host.Manager(), {977, 1017, 1080});
    EXPECT_EQ(inset("Vertical_CN"), QMargins(79, 54, 0, 0));
    // At this narrower width the help inset turns negative: -12 is kept as computed.
    EXPECT_EQ(inset("Play_client_help_CN"), QMargins(-12, 54, 0, 0));
    EXPECT_EQ(inset("Play_client_tellus_CN"), QMargins(471, 54, 0, 0));
    EXPECT_EQ(inset("Play_client_tellus_EN"), QMargins(471, 54, 0, 0));

    // Restoring puts Vertical_CN back at 124,33 and clears the help and contact insets to zero.
    ApplyRestoredPageInsets(host.Manager());
    EXPECT_EQ(inset("Vertical_CN"), QMargins(124, 33, 0, 0));
    EXPECT_EQ(inset("Play_client_help_EN"), QMargins(0, 0, 0, 0));
    EXPECT_EQ(inset("Play_client_tellus_CN"), QMargins(0, 0, 0, 0));
}

TEST_F(PagesLanguageTest, HelpPagesShowEveryTextInBothVariants) {
    Open(0);
    const QStringList chinese =
        TextsUnder(host.Find<UiControl>(QStringLiteral("Play_client_help_CN")));
    const QStringList english =
        TextsUnder(host.Find<UiControl>(QStringLiteral("Play_client_help_EN")));
    // Each help text must appear in its variant, and an English entry split in two must show both
    // halves.
    for (const HelpPageText& text : HelpPageTexts()) {
        SCOPED_TRACE(ToQString(text.english).toStdString());
        EXPECT_TRUE(chinese.contains(ToQString(text.chinese)));
        EXPECT_TRUE(english.contains(ToQString(text.english)));
        if (!text.englishContinued.empty()) {
            EXPECT_TRUE(english.contains(ToQString(text.englishContinued)));
        }
    }
}

TEST_F(PagesLanguageTest, ContactPagesShowTheMakersDetailsInBothVariants) {
    Open(0);
    for (UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
        const char* variant =
            language == UiLanguage::Chinese ? "Play_client_tellus_CN" : "Play_client_tellus_EN";
        SCOPED_TRACE(variant);
        UiControl* root = host.Find<UiControl>(QString::fromLatin1(variant));
        ASSERT_NE(root, nullptr);
        const QStringList texts = TextsUnder(root);
        const ContactPageTexts expected = ContactPageTextsFor(language);
        EXPECT_TRUE(texts.contains(ToQString(expected.heading)));
        // The mail line is one control whose text is the prefix directly followed by the support
        // address.
        EXPECT_TRUE(texts.contains(ToQString(expected.mailPrefix) + ToQString(kMakerSupportMail)));
        EXPECT_TRUE(texts.contains(ToQString(expected.siteCaption)));
        EXPECT_TRUE(texts.contains(ToQString(expected.closingLine)));
        UiControl* link = FindUnder(root, QStringLiteral("about_url_btn"));
        ASSERT_NE(link, nullptr);
        // The button shows the host wrapped in {u}…{/u}, while UserData holds the full address a
        // click opens.
        EXPECT_EQ(link->Text(), "{u}" + ToQString(kMakerSiteHost) + "{/u}");
        EXPECT_EQ(link->UserData(), ToQString(kMakerSiteUrl));
    }
}

TEST_F(PagesLanguageTest, EitherLinkButtonOpensTheSameAddressAndAnEmptyOneNothing) {
    Open(0);
    ShowPage(host.Manager(), 3);
    for (UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
        // Switching the language shows that variant's button, and FlushLayout gives it geometry
        // before the click lands at its centre.
        ApplyLanguage(host.Manager(), language, Application::Instance(), false);
        const char* variant =
            language == UiLanguage::Chinese ? "Play_client_tellus_CN" : "Play_client_tellus_EN";
        UiControl* link = FindUnder(host.Find<UiControl>(QString::fromLatin1(variant)),
                                    QStringLiteral("about_url_btn"));
        ASSERT_NE(link, nullptr);
        host.Manager().FlushLayout(true);
        ASSERT_TRUE(link->isVisible());
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    }
    // host.openedUrls records each opened address, and both variants' buttons must open
    // kMakerSiteUrl.
    ASSERT_EQ(host.openedUrls.size(), 2u);
    EXPECT_EQ(host.openedUrls[0], QUrl(ToQString(kMakerSiteUrl)));
    EXPECT_EQ(host.openedUrls[1], QUrl(ToQString(kMakerSiteUrl)));

    UiControl* link = FindUnder(host.Find<UiControl>(QStringLiteral("Play_client_tellus_EN")),
                                QStringLiteral("about_url_btn"));
    // With its user data cleared the button has no address, so the click must add nothing to
    // openedUrls.
    link->SetUserData(QString());
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    EXPECT_EQ(host.openedUrls.size(), 2u);
}

}  // namespace
}  // namespace orvx
