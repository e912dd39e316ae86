/*
 * Supplies the picture controls panel's strings in each language and turns the errno of a refused
 * control set into words. It also maps the names a camera reports to Chinese through a fixed table
 * and fills the {name}, {value} and {cause} placeholders of a message. The views in
 * ControlsPanelTexts point at string literals, so they stay valid for the whole run.
 */
#include "ui/pages/camera_controls_texts.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/text.h"
#include "capture/usb/usb_controls.h"

namespace orvx {
namespace {

// The names uvcvideo gives the standard USB camera controls, their groups and the
// entries of their menus.
constexpr std::pair<std::string_view, std::u16string_view> kChineseWords[] = {
    {"User Controls", u"图像"},
    {"Camera Controls", u"相机"},
    {"Brightness", u"亮度"},
    {"Contrast", u"对比度"},
    {"Saturation", u"饱和度"},
    {"Hue", u"色调"},
    {"Gamma", u"伽马"},
    {"Gain", u"增益"},
    {"Sharpness", u"锐度"},
    {"Backlight Compensation", u"背光补偿"},
    {"Power Line Frequency", u"电源频率（防闪烁）"},
    {"White Balance, Automatic", u"自动白平衡"},
    {"White Balance Temperature", u"白平衡色温"},
    {"White Balance Temperature, Auto", u"自动白平衡"},
    {"Auto Exposure", u"自动曝光"},
    {"Exposure, Auto", u"自动曝光"},
    {"Exposure Time, Absolute", u"曝光时间"},
    {"Exposure (Absolute)", u"曝光时间"},
    {"Exposure, Dynamic Framerate", u"曝光时动态帧率"},
    {"Focus, Absolute", u"焦距"},
    {"Focus, Automatic Continuous", u"连续自动对焦"},
    {"Focus, Auto", u"自动对焦"},
    {"Zoom, Absolute", u"变焦"},
    {"Pan, Absolute", u"水平转动"},
    {"Tilt, Absolute", u"垂直转动"},
    {"Privacy", u"隐私快门"},
    {"Disabled", u"关闭"},
    {"Manual Mode", u"手动"},
    {"Aperture Priority Mode", u"光圈优先（自动）"},
    {"Shutter Priority Mode", u"快门优先"},
    {"Auto Mode", u"自动"},
    {"Auto", u"自动"},
};

}  // namespace

// Any language other than Chinese gets the English set. The values fill the struct's fields in
// declaration order.
ControlsPanelTexts ControlsPanelTextsFor(UiLanguage language) {
    if (language == UiLanguage::Chinese) {
        return {u"画面调节",
                u"恢复默认",
                u"关闭",
                u"{name} = {value}：{cause}。显示的是摄像头的当前值。",
                u"这个摄像头没有可调节的画面参数。",
                u"画面调节只适用于USB摄像头，当前没有USB摄像头在运行。",
                u"无法读取摄像头的画面参数：{cause}",
                u"调节已生效，但无法保存：{cause}",
                u"开",
                u"关"};
    }
    return {u"Picture controls",
            u"Defaults",
            u"Close",
            u"{name} = {value}: {cause}. The control shows the camera's value again.",
            u"This camera has no picture controls.",
            u"Picture controls are for USB cameras, and none runs now.",
            u"Cannot read the camera's picture controls: {cause}",
            u"Set, but it cannot be remembered: {cause}",
            u"On",
            u"Off"};
}

std::u16string RefusalWords(int error, UiLanguage language) {
    // English uses the capture code's own wording for the error.
    if (language == UiLanguage::English)
        return AnsiToWide(ControlRefusalCause(error));
    std::u16string words;
    switch (error) {
        case EIO:
            words = u"摄像头拒绝了这个值";
            break;
        case ERANGE:
            words = u"超出了这一项的范围";
            break;
        case EACCES:
            words = u"这一项现在不能调（只读，或由对应的自动模式控制）";
            break;
        case EINVAL:
            words = u"摄像头不接受这个值";
            break;
        case EBUSY:
            words = u"这一项正忙";
            break;
        case ENODEV:
        case ENOENT:
            words = u"摄像头已断开";
            break;
        default:
            // An errno with no Chinese wording falls back to the system's message alone.
            return AnsiToWide(std::strerror(error));
    }
    // Example: EIO gives the Chinese sentence followed by the system's message in full-width
    // parentheses.
    return words + u"（" + AnsiToWide(std::strerror(error)) + u"）";
}

std::u16string ControlWord(const std::string& cameraName, UiLanguage language) {
    if (language == UiLanguage::Chinese) {
        // The match is exact and case-sensitive, and the first entry that matches wins. A name not
        // in the table, or any name in English, comes back as AnsiToWide converts it.
        for (const auto& [english, chinese] : kChineseWords) {
            if (english == cameraName)
                return std::u16string(chinese);
        }
    }
    return AnsiToWide(cameraName);
}

std::u16string FillControlsText(std::u16string_view text, const std::u16string& name,
                                const std::u16string& value, const std::u16string& cause) {
    std::u16string out(text);
    const std::pair<std::u16string_view, const std::u16string*> fields[] = {
        {u"{name}", &name}, {u"{value}", &value}, {u"{cause}", &cause}};
    // Only the first occurrence of each placeholder is replaced, in the order name, value, cause;
    // a placeholder missing from the text is skipped.
    for (const auto& [key, replacement] : fields) {
        const size_t at = out.find(key);
        if (at != std::u16string::npos)
            out.replace(at, key.size(), *replacement);
    }
    return out;
}

}  // namespace orvx
