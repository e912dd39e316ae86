/*
 * Holds a fixed table of control names, each with Chinese and English labels, an optional shortcut
 * and a flag for whether to show a tooltip. ApplyControlTips looks each name up through the paint
 * manager and sets the accessible name in the chosen language on every control it finds. Only
 * entries that ask for a tooltip also get one, with the shortcut appended, and names absent from
 * the current layout are skipped. NoDeviceAccessText builds the message shown when the camera
 * cannot be opened for lack of permission.
 */
#include "ui/pages/control_tips.h"

#include <array>

#include "base/qt_text.h"
#include "kit/control.h"
#include "kit/paint_manager.h"

namespace orvx {

namespace {

// Field order is control name, Chinese, English, shortcut, tooltip flag. Entries flagged false get
// only an accessible name.
constexpr std::array kTips{
    ControlTip{u"opt_home", u"实时画面", u"Live picture", u"", true},
    ControlTip{u"opt_cfg", u"设置", u"Settings", u"", true},
    ControlTip{u"opt_help", u"帮助", u"Help", u"", true},
    ControlTip{u"opt_tellus", u"联系我们", u"Contact us", u"", true},
    ControlTip{u"opt_gallery", u"图片和录像", u"Pictures and recordings", u"", true},
    ControlTip{u"btn_min", u"最小化", u"Minimise", u"", true},
    ControlTip{u"btn_max", u"最大化或还原", u"Maximise or restore", u"", true},
    ControlTip{u"btn_close", u"退出", u"Quit", u"Ctrl+Q", true},
    ControlTip{u"opt_video", u"开始或停止录像", u"Start or stop recording", u"Ctrl+R", true},
    ControlTip{u"opt_picture", u"拍照", u"Take a picture", u"Space", true},
    ControlTip{u"opt_rotate", u"顺时针旋转画面", u"Turn the picture clockwise", u"Ctrl+T", true},
    ControlTip{u"opt_mirror", u"左右镜像画面", u"Mirror the picture left to right", u"Ctrl+M",
               true},
    ControlTip{u"btn_controls", u"画面调节（USB摄像头）", u"Picture controls (USB camera)",
               u"Ctrl+K", true},
    ControlTip{u"btn_video_save", u"选择视频保存文件夹", u"Choose the video folder", u"", true},
    ControlTip{u"btn_picture_save", u"选择图片保存文件夹", u"Choose the picture folder", u"", true},
    ControlTip{u"edt_wifiname", u"WIFI名称", u"WiFi name", u"", false},
    ControlTip{u"edt_wifipasswd", u"WIFI密码", u"WiFi password", u"", false},
    ControlTip{u"combo_format", u"分辨率", u"Resolution", u"", false},
    ControlTip{u"edt_video", u"视频保存路径", u"Video folder", u"", false},
    ControlTip{u"edt_picture", u"图片保存路径", u"Picture folder", u"", false},
    ControlTip{u"WndMedia", u"实时画面", u"Live picture", u"", false},
};

}  // namespace

std::span<const ControlTip> ControlTips() {
    return kTips;
}

std::u16string TipText(const ControlTip& tip, UiLanguage language) {
    std::u16string text(language == UiLanguage::Chinese ? tip.chinese : tip.english);
    // Example: opt_picture in English gives "Take a picture (Space)"; an empty shortcut adds
    // nothing.
    if (!tip.shortcut.empty()) {
        text += u" (";
        text += tip.shortcut;
        text += u")";
    }
    return text;
}

void ApplyControlTips(PaintManager& manager, UiLanguage language) {
    for (const ControlTip& tip : kTips) {
        UiControl* control = manager.FindControl(ToQString(tip.control));
        if (control == nullptr) {
            continue;
        }
        // The accessible name is the bare label, without the shortcut.
        control->SetAccessibleName(
            ToQString(language == UiLanguage::Chinese ? tip.chinese : tip.english));
        if (tip.tooltip) {
            control->setToolTip(ToQString(TipText(tip, language)));
        }
    }
}

std::u16string NoDeviceAccessText(UiLanguage language, std::u16string_view userName) {
    std::u16string text(language == UiLanguage::Chinese
                            ? u"没有打开摄像头的权限。请运行 sudo adduser "
                            : u"No permission to open the camera. Run  sudo adduser ");
    // An empty user name leaves the literal $USER in the command, for the shell to expand.
    text += userName.empty() ? std::u16string_view(u"$USER") : userName;
    text +=
        language == UiLanguage::Chinese ? u" video  然后重新登录。" : u" video  and log in again.";
    return text;
}

}  // namespace orvx
