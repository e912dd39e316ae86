#include "ui/pages/status_texts.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace orvx {

namespace {

struct StatusPattern {
    std::u16string_view chinese;
    std::u16string_view english;
};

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
    }
    return {};
}

std::u16string Decimal(uint64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

}  // namespace

std::u16string StatusLine(StatusText which, UiLanguage language, const StatusFields& fields) {
    const StatusPattern pattern = PatternOf(which);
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
    for (const Field& field : filled) {
        if (field.at != std::u16string::npos) {
            text.replace(field.at, field.name.size(), field.value);
        }
    }
    return text;
}

}  // namespace orvx
