/*
 * Builds the viewer's status lines from fixed two-language patterns and renders a Failure as a
 * cause in English or Chinese. StatusLine picks a pattern and fills its {file}, {cause} and
 * {frames} fields. FailureCause, whose result usually becomes the {cause} field, uses the
 * failure's own Message() for English. For Chinese it translates the action and the cause through
 * three tables and keeps any text it does not know.
 */
#include "ui/pages/status_texts.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string_view>

#include "base/text.h"

namespace orvx {

namespace {

struct StatusPattern {
    std::u16string_view chinese;
    std::u16string_view english;
};

// Every enumerator has a case; a value outside the enum falls through to empty views, so
// StatusLine then returns an empty string.
StatusPattern PatternOf(StatusText which) {
    switch (which) {
        case StatusText::VideoSaved:
            return {u"视频已保存：{file}", u"Video saved: {file}"};
        case StatusText::VideoSavedCameraLost:
            return {u"摄像头已断开，录像已结束。视频已保存：{file}",
                    u"The camera was lost, so the recording ended. Video saved: {file}"};
        case StatusText::VideoSavedCameraSwitch:
            return {u"摄像头已切换，录像已结束。视频已保存：{file}",
                    u"The camera changed, so the recording ended. Video saved: {file}"};
        case StatusText::RecordingStoppedEarly:
            return {u"录像已停止：{cause}。已保存 {frames} 帧到 {file}",
                    u"Recording stopped: {cause}. {frames} frames were saved in {file}"};
        case StatusText::CannotRecord:
            return {u"无法录像：{cause}", u"Cannot record: {cause}"};
        case StatusText::PictureSaved:
            return {u"图片已保存：{file}", u"Picture saved: {file}"};
        case StatusText::CannotSavePicture:
            return {u"无法保存图片：{cause}", u"Cannot save the picture: {cause}"};
        case StatusText::CameraUnavailable:
            return {u"无法使用摄像头：{cause}", u"Cannot use the camera: {cause}"};
        case StatusText::NoPicture:
            return {u"摄像头没有发送画面", u"The camera sends no picture"};
        case StatusText::Reconnecting:
            return {u"正在重新连接…", u"Reconnecting…"};
        case StatusText::ChooseCamera:
            return {u"选择摄像头", u"Choose camera"};
        case StatusText::CannotRememberOrientation:
            return {u"画面已转动，但无法为下次记住：{cause}",
                    u"The picture is turned, but cannot be remembered for next time: {cause}"};
    }
    return {};
}

// Writes the decimal digits of value, each ASCII digit widened to one UTF-16 unit.
std::u16string Decimal(uint64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The Chinese of the actions a Failure names; {subject} stands for its subject.
struct ActionText {
    std::string_view action;
    std::u16string_view chinese;
};
// Matched by exact equality with Failure::action, so a differently worded action falls back to the
// generic form in ChineseMessage.
constexpr ActionText kActions[] = {
    {"create", u"无法创建 {subject}"},
    {"create the folder", u"无法创建文件夹 {subject}"},
    {"write", u"无法写入 {subject}"},
    {"write the header of", u"无法写入 {subject} 的文件头"},
    {"write a frame to", u"无法把画面写入 {subject}"},
    {"finish", u"无法完成 {subject}"},
    {"start a recording in", u"无法在 {subject} 开始录像"},
    {"record", u"无法录像"},
    {"use the camera at", u"无法使用摄像头 {subject}"},
    {"read the reply of", u"无法读取 {subject} 的回复"},
};

// The causes the program words itself, in Chinese.
struct CauseText {
    std::string_view english;
    std::u16string_view chinese;
};
// Matched by exact equality with the whole cause text; a cause that only contains one of these is
// not translated.
constexpr CauseText kCauses[] = {
    {"no camera is connected", u"没有连接摄像头"},
    {"two or more cameras are connected and none was chosen",
     u"已连接多个摄像头，但没有选择其中任何一个"},
    {"the program is ending", u"程序正在退出"},
    {"no picture folder was given", u"没有设置图片文件夹"},
    {"no frame", u"没有画面"},
    {"it lists no resolution", u"它没有列出任何分辨率"},
    {"the reply is not a JSON object", u"回复不是 JSON 对象"},
    {"no usable result", u"没有可用的结果"},
};

// The system's commonest causes (strerror texts), by errno.
struct ErrnoText {
    int code;
    std::u16string_view chinese;
};
constexpr ErrnoText kErrnoCauses[] = {
    {ENOSPC, u"磁盘空间不足"}, {EACCES, u"没有权限"},
    {EPERM, u"不允许的操作"},  {ENOENT, u"文件或文件夹不存在"},
    {EEXIST, u"文件已存在"},   {EROFS, u"只读文件系统"},
    {EIO, u"输入输出错误"},    {EFBIG, u"文件过大"},
    {ENOMEM, u"内存不足"},     {ENOTDIR, u"路径中有一部分不是文件夹"},
    {EDQUOT, u"超出磁盘配额"}, {ENAMETOOLONG, u"文件名过长"},
};

// The errno table is tried only for system failures, then the program's own wordings; any other
// cause is passed through AnsiToWide untranslated.
std::u16string ChineseCause(const Failure& failure) {
    if (failure.source == FailureSource::System) {
        for (const ErrnoText& known : kErrnoCauses) {
            if (known.code == failure.code) {
                return std::u16string(known.chinese);
            }
        }
    }
    for (const CauseText& known : kCauses) {
        if (failure.cause == known.english) {
            return std::u16string(known.chinese);
        }
    }
    return AnsiToWide(failure.cause);
}

std::u16string ChineseMessage(const Failure& failure) {
    std::u16string text;
    const auto known =
        std::find_if(std::begin(kActions), std::end(kActions),
                     [&](const ActionText& a) { return a.action == failure.action; });
    // An unknown action keeps its own wording after the Chinese word for cannot, with the subject
    // after a space when there is one.
    if (known == std::end(kActions)) {
        text = u"无法" + AnsiToWide(failure.action);
        if (!failure.subject.empty()) {
            text += u" " + AnsiToWide(failure.subject);
        }
    } else {
        text = known->chinese;
        const size_t at = text.find(u"{subject}");
        if (at != std::u16string::npos) {
            // 9 is the length of {subject}; only its first occurrence is replaced.
            text.replace(at, 9, AnsiToWide(failure.subject));
        }
    }
    if (!failure.cause.empty()) {
        // The cause follows a full-width colon, as in the header's example.
        text += u"：" + ChineseCause(failure);
    }
    return text;
}

}  // namespace

std::u16string FailureCause(const Failure& failure, UiLanguage language,
                            std::string_view lineAction) {
    // Example: action record, empty subject, cause no frame and lineAction record give just the
    // cause: no frame in English, or its Chinese from the cause table. With a subject set, the
    // whole message is given.
    const bool ownAction = !lineAction.empty() && failure.action == lineAction &&
                           failure.subject.empty() && !failure.cause.empty();
    // Only English takes the English wording; every other language gets the Chinese one.
    if (language == UiLanguage::English) {
        return AnsiToWide(ownAction ? failure.cause : failure.Message());
    }
    return ownAction ? ChineseCause(failure) : ChineseMessage(failure);
}

std::u16string StatusLine(StatusText which, UiLanguage language, const StatusFields& fields) {
    const StatusPattern pattern = PatternOf(which);
    // Chinese picks the Chinese pattern, and any other language the English one.
    std::u16string text(language == UiLanguage::Chinese ? pattern.chinese : pattern.english);
    // Fields are filled one by one from the pattern, so a value that holds "{file}" (a cause
    // quoting a path) is never taken for a field.
    const size_t fileAt = text.find(u"{file}");
    const size_t causeAt = text.find(u"{cause}");
    const size_t framesAt = text.find(u"{frames}");
    struct Field {
        size_t at;
        std::u16string_view name;
        std::u16string value;
    };
    Field filled[] = {{fileAt, u"{file}", fields.file},
                      {causeAt, u"{cause}", fields.cause},
                      {framesAt, u"{frames}", Decimal(fields.frames)}};
    // From the last to the first, so earlier offsets stay valid.
    std::sort(std::begin(filled), std::end(filled), [](const Field& a, const Field& b) {
        // npos (a field the pattern lacks) sorts first and is skipped.
        return a.at > b.at;
    });
    // Example: for RecordingStoppedEarly in English, {file} is replaced first, then {frames}, then
    // {cause}. Each field is replaced at its first occurrence only, and values for fields the
    // chosen pattern lacks go unused.
    for (const Field& field : filled) {
        if (field.at != std::u16string::npos) {
            text.replace(field.at, field.name.size(), field.value);
        }
    }
    return text;
}

}  // namespace orvx
