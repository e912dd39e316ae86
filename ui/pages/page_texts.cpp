/*
 * Holds the help page's rows and the contact page's texts as tables of string views over string
 * literals, and builds the contact page's mail label, link text and link address. The help rows
 * come as one fixed list in reading order. The contact texts are picked by language, and the three
 * Contact functions join them with the maker constants into owned strings.
 */
#include "ui/pages/page_texts.h"

#include <array>

#include "ui/pages/maker_contact.h"

namespace orvx {

namespace {

// Each view refers to a string literal, which lives for the whole program, so the span handed out
// below refers to static data. English rows too long for one label carry their tail in the third
// view.
constexpr std::array kHelpTexts{
    HelpPageText{u"常见问题：", u"FQA：", u""},
    HelpPageText{u"一、连接方法介绍", u"一、Connection Methods", u""},
    HelpPageText{u"1.通过wifi连接的产品：确保设备为开机状态，打开PC wifi，搜索并连接设备wifi，"
                 u"然后运行PC软件。",
                 u"1.WiFi Connecting: Make sure the device is turned on, then open the PC WiFi "
                 u"setting and search WiFi of the device ",
                 u"and connect it. At last, open Vantorix soft and Use it."},
    HelpPageText{u"2.带USB连接的产品：确保设备为开机状态，通过USB接口连接PC，然后运行PC软件。",
                 u"2.USB Connecting: Make sure the device is turned on, then connect Pc through "
                 u"the USB connector, at last, open ",
                 u"Vantorix soft and Use it."},
    HelpPageText{u"二、进入设备后无法正常使用", u"二、Doesn't work after entering the device soft",
                 u""},
    HelpPageText{u"无法使用的情况下，重新启动软件或者用产品设备上的reset button 重启设备。",
                 u"Restart the soft or restart the device with the reset button on the product.",
                 u""},
    HelpPageText{u"三、画面模糊不清晰", u"三、The picture is blurred and unclear", u""},
    HelpPageText{u"像素太差比较模糊的情况，可以调整焦距（镜头与观察点的距离）或者使用软件中的"
                 u"像素设置功能。",
                 u"The focal length (the distance between the lens and the observation point) "
                 u"can be adjusted or the function of setting the ",
                 u"pixel in the software can be used."},
};

}  // namespace

std::span<const HelpPageText> HelpPageTexts() {
    return kHelpTexts;
}

// Chinese picks the Chinese set; every other language value falls back to English.
ContactPageTexts ContactPageTextsFor(UiLanguage language) {
    if (language == UiLanguage::Chinese) {
        return {u"联系我们：", u"官方邮箱：", u"官方网址：",
                u"非常欢迎用户反馈使用中遇到的问题，以及提出的合理建议，在此衷心致谢！"};
    }
    return {u"Contact Us: ", u"Official Mailbox: ", u"Official Website: ",
            u"We are glad and hope to hear your feedback in use and put forward reasonable "
            u"suggestions, thanks!"};
}

std::u16string ContactMailLabel(UiLanguage language) {
    std::u16string label(ContactPageTextsFor(language).mailPrefix);
    label += kMakerSupportMail;
    return label;
}

// The host is wrapped in the kit's underline mark-up, so a host h gives {u}h{/u}.
std::u16string ContactLinkText() {
    std::u16string text(u"{u}");
    text += kMakerSiteHost;
    text += u"{/u}";
    return text;
}

std::u16string ContactLinkAddress() {
    return std::u16string(kMakerSiteUrl);
}

}  // namespace orvx
