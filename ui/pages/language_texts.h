// The Chinese and English texts of the user interface: the settings page rewrite that applying
// a language performs, the device picker's texts, the WiFi result boxes and the folder browser
// titles. Pure data, no Qt; any thread may read it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace orvx {

enum class UiLanguage { Chinese = 0, English = 1 };

// The stored language value as the readers see it: 0 is Chinese, every other value English.
constexpr UiLanguage LanguageFromSetting(int32_t language) {
    return language == 0 ? UiLanguage::Chinese : UiLanguage::English;
}
constexpr int32_t LanguageSetting(UiLanguage language) {
    return language == UiLanguage::Chinese ? 0 : 1;
}

// The control property a language rule rewrites; the names are the layout attribute names.
enum class TextProperty { Text, Width, Padding, TipValue };
std::u16string_view AttributeName(TextProperty property);  // u"text", u"width", ...

// One cell pair of the language table. An empty value means "not touched in that language".
struct LanguageRule {
    std::u16string_view control;
    TextProperty property;
    std::u16string_view chinese;
    std::u16string_view english;
};

// Every rule, in the order in which applying a language performs them.
std::span<const LanguageRule> LanguageRules();

// The value of a rule for a language; empty when the rule leaves the property alone.
constexpr std::u16string_view RuleValue(const LanguageRule& rule, UiLanguage language) {
    return language == UiLanguage::Chinese ? rule.chinese : rule.english;
}

// Texts of the camera picker.
struct PickerTexts {
    std::u16string_view cancelButton;  // btn_dev_cancel
    std::u16string_view okButton;      // btn_dev_ok
    std::u16string_view prompt;        // WinSelectDev_lb
    std::u16string_view caption;       // the window's title: the prompt without its colon
};
PickerTexts PickerTextsFor(UiLanguage language);

// Result boxes of the WiFi settings request (one OK button each).
struct MessageBoxText {
    std::u16string_view caption;
    std::u16string_view text;
};
MessageBoxText WifiResultMessage(bool succeeded, UiLanguage language);

// Folder browser titles of the settings page; Chinese in both languages.
inline constexpr std::u16string_view kVideoFolderBrowserTitle =
    u"请选择一个文件夹作为存放视频文件：";
inline constexpr std::u16string_view kPictureFolderBrowserTitle =
    u"请选择一个文件夹作为存放图片文件：";

// The tab index of the help and contact pages that shows a language's variant.
constexpr int32_t LanguageVariantIndex(UiLanguage language) {
    return language == UiLanguage::Chinese ? 0 : 1;
}

}  // namespace orvx
