/*
 * Holds the language table as one constexpr array of rules, plus the picker and WiFi result texts
 * chosen by language. Each rule names a control, the layout attribute to rewrite and that
 * attribute's Chinese and English values, all as strings in the layout's own syntax, such as
 * "94,0,0,0" for a padding. ApplyLanguageTexts walks the rules in array order and maps each
 * property to an attribute name with AttributeName. It skips a rule whose value for the chosen
 * language is empty, which is how one language can leave a property alone.
 */
#include "ui/pages/language_texts.h"

#include <array>

namespace orvx {

namespace {

using P = TextProperty;

// The settings page and home page rewrite. chk_Chinese and chk_English keep their own texts in
// both languages, so they appear only for their paddings. The Chinese column gives
// btn_setting_wifi no width: after English it stays 90 wide.
constexpr std::array kRules{
    LanguageRule{u"lab_edt_wifiname", P::Text, u"设置WIFI名称", u"Set the WiFi name"},
    LanguageRule{u"lab_edt_wifiname", P::Width, u"96", u"136"},
    LanguageRule{u"lab_edt_wifiname", P::Padding, u"94,0,0,0", u"94,0,0,0"},
    LanguageRule{u"edt_wifiname", P::TipValue, u"请输入WIFI名称(长度4-10位)",
                 u"Enter WiFi name(4-10 size)"},
    LanguageRule{u"edt_wifiname", P::Width, u"200", u"260"},
    LanguageRule{u"lab_resetpasswd", P::Text, u"重置WIFI密码", u"Reset WiFi password"},
    LanguageRule{u"lab_resetpasswd", P::Width, u"84", u"134"},
    LanguageRule{u"lab_resetpasswd", P::Padding, u"53,0,0,0", u"25,0,0,0"},
    LanguageRule{u"lab_setpasswd", P::Text, u"设置WIFI密码", u"Setting WiFi Password"},
    LanguageRule{u"lab_setpasswd", P::Width, u"96", u"169"},
    LanguageRule{u"lab_setpasswd", P::Padding, u"69,0,0,0", u"45,0,0,0"},
    LanguageRule{u"edt_wifipasswd", P::Padding, u"60,8,0,0", u"29,8,0,0"},
    LanguageRule{u"edt_wifipasswd", P::Width, u"200", u"260"},
    LanguageRule{u"edt_wifipasswd", P::TipValue, u"请输入WIFI密码(八位数字)",
                 u"Enter WiFi password(8 digital)"},
    LanguageRule{u"lab_Resolution", P::Text, u"选择分辨率", u"Resolution"},
    LanguageRule{u"lab_Resolution", P::Width, u"70", u"80"},
    LanguageRule{u"lab_Resolution", P::Padding, u"0,8,0,0", u"0,8,0,0"},
    LanguageRule{u"lb_sw", P::Text, u"切换语言", u"Switch Language"},
    LanguageRule{u"lb_sw", P::Width, u"56", u"110"},
    LanguageRule{u"lb_sw", P::Padding, u"67,0,0,0", u"37,0,0,0"},
    LanguageRule{u"chk_English", P::Padding, u"76,10,0,0", u"52,10,0,0"},
    LanguageRule{u"chk_button_record", P::Text, u"相机按钮：录像", u"Camera button records"},
    LanguageRule{u"lab_videopath", P::Text, u"视频保存路径", u"Video File"},
    LanguageRule{u"lab_videopath", P::Width, u"96", u"96"},
    LanguageRule{u"lab_videopath", P::Padding, u"45,24,0,0", u"45,24,0,0"},
    LanguageRule{u"lab_picpath", P::Text, u"图片保存路径", u"Picture File"},
    LanguageRule{u"lab_picpath", P::Width, u"96", u"96"},
    LanguageRule{u"lab_picpath", P::Padding, u"132,24,0,0", u"132,24,0,0"},
    LanguageRule{u"btn_cfg_back", P::Text, u"返回", u"Return"},
    LanguageRule{u"btn_cfg_ok", P::Text, u"确定", u"Confirm"},
    LanguageRule{u"btn_playbk", P::Text, u"请连接设备.", u"Please connect camera"},
    LanguageRule{u"btn_setting_wifi", P::Text, u"设置wifi", u"set wifi"},
    LanguageRule{u"btn_setting_wifi", P::Width, u"", u"90"},
    // The gallery page. English words are longer: their buttons and captions widen.
    LanguageRule{u"lab_gallery_title", P::Text, u"图库", u"Gallery"},
    LanguageRule{u"lab_gallery_title", P::Width, u"60", u"80"},
    LanguageRule{u"btn_gallery_reload", P::Text, u"刷新", u"Refresh"},
    LanguageRule{u"btn_gallery_reload", P::Width, u"64", u"76"},
    LanguageRule{u"btn_gallery_open", P::Text, u"打开", u"Open"},
    LanguageRule{u"btn_gallery_folder", P::Text, u"所在文件夹", u"Show in folder"},
    LanguageRule{u"btn_gallery_folder", P::Width, u"96", u"116"},
    LanguageRule{u"btn_gallery_mark", P::Text, u"标注", u"Mark"},
    LanguageRule{u"btn_gallery_delete", P::Text, u"删除", u"Delete"},
    LanguageRule{u"lab_gallery_note", P::Text, u"备注", u"Note"},
    LanguageRule{u"edt_gallery_note", P::TipValue, u"为所选的图片或录像写一条备注",
                 u"A note on the selected picture or recording"},
    LanguageRule{u"btn_gallery_note_save", P::Text, u"保存备注", u"Save note"},
    LanguageRule{u"edt_report_title", P::TipValue, u"报告标题", u"Report title"},
    LanguageRule{u"edt_report_place", P::TipValue, u"地点 / 客户", u"Place or customer"},
    LanguageRule{u"edt_report_inspector", P::TipValue, u"检测人员", u"Inspector"},
    LanguageRule{u"btn_gallery_report", P::Text, u"导出报告", u"Export report"},
    LanguageRule{u"btn_gallery_report", P::Width, u"120", u"130"},
    LanguageRule{u"edt_gallery_location", P::TipValue, u"位置", u"Location"},
    LanguageRule{u"edt_report_number", P::TipValue, u"报告编号", u"Report number"},
    LanguageRule{u"edt_report_company", P::TipValue, u"公司", u"Company"},
    LanguageRule{u"btn_report_logo", P::Text, u"标志…", u"Logo…"},
    LanguageRule{u"edt_report_conclusion", P::TipValue, u"结论", u"Conclusion"},
    LanguageRule{u"edt_report_recommendations", P::TipValue, u"建议", u"Recommendations"},
};

}  // namespace

// Gives the attribute name that SetAttribute receives. Every enumerator has its own case, so any
// valid value returns from inside the switch.
std::u16string_view AttributeName(TextProperty property) {
    switch (property) {
        case TextProperty::Text:
            return u"text";
        case TextProperty::Width:
            return u"width";
        case TextProperty::Padding:
            return u"padding";
        case TextProperty::TipValue:
            return u"tipvalue";
    }
    // Reached only for a value outside the four enumerators, for example one cast from an integer.
    // The caller then still gets the text attribute, which is a valid name.
    return u"text";
}

// The span views the static array, so it stays valid for the whole program, and callers iterate it
// in array order.
std::span<const LanguageRule> LanguageRules() {
    return kRules;
}

// Returns by value, but every view points at a string literal, so the texts outlive the returned
// struct. The fourth string is the prompt with its trailing colon dropped: the full-width colon in
// Chinese and ":" in English.
PickerTexts PickerTextsFor(UiLanguage language) {
    if (language == UiLanguage::Chinese) {
        return {u"取消", u"确认", u"请选择要打开的摄像头：", u"请选择要打开的摄像头"};
    }
    return {u"Cancel", u"Confirm", u"Select Camera Device:", u"Select Camera Device"};
}

// Picks one of four fixed boxes, two per language: succeeded chooses the success caption and text,
// otherwise the failure pair. Any language other than Chinese gets the English pair.
MessageBoxText WifiResultMessage(bool succeeded, UiLanguage language) {
    if (language == UiLanguage::Chinese) {
        if (succeeded) {
            return {u"提示", u"wifi 名和wifi密码设置成功,请重启wifi设备并连接已设置的wifi!"};
        }
        return {u"失败", u"wifi 名和wifi密码设置失败,请检查是否已连接设备wifi!"};
    }
    if (succeeded) {
        return {u"tips",
                u"wifi name and wifi Passwd setting succeed, Please restart wifi device connect "
                u"new wifi!"};
    }
    return {u"Faile",
            u"wifi name and wifi Passwd setting faile, Please check whether the device wifi is "
            u"connected!!"};
}

}  // namespace orvx
