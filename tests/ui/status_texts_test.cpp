// The causes in the status lines: the program's own words in the user's language, the line's
// own action said once.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/failure.h"
#include "base/text.h"
#include "ui/pages/status_texts.h"

namespace orvx {
namespace {

// When the failure's action equals the line's action, only the cause remains ("no camera is
// connected"). Otherwise the action and subject are spelled out ("cannot create /v/a.avi: ...").
// In Chinese, a cause or action outside the translation table keeps its English words inside the
// translated sentence.
TEST(FailureCause, SpeaksTheUsersLanguageAndSaysTheLinesActionOnce) {
    const struct {
        const char* name;
        Failure failure;
        UiLanguage language;
        const char* lineAction;
        const char* expected;
    } rows[] = {
        {"own action, English", FormatFailure("record", "", "no camera is connected"),
         UiLanguage::English, "record", "no camera is connected"},
        {"own action, Chinese", FormatFailure("record", "", "no camera is connected"),
         UiLanguage::Chinese, "record", "没有连接摄像头"},
        {"other action, English", ErrnoFailure("create", "/v/a.avi", ENOSPC), UiLanguage::English,
         "record", "cannot create /v/a.avi: No space left on device"},
        {"other action, Chinese", ErrnoFailure("create", "/v/a.avi", ENOSPC), UiLanguage::Chinese,
         "record", "无法创建 /v/a.avi：磁盘空间不足"},
        {"subject inside, Chinese", ErrnoFailure("write the header of", "/v/a.avi", EACCES),
         UiLanguage::Chinese, "", "无法写入 /v/a.avi 的文件头：没有权限"},
        {"folder, Chinese", ErrnoFailure("create the folder", "/v/x", ENOTDIR), UiLanguage::Chinese,
         "", "无法创建文件夹 /v/x：路径中有一部分不是文件夹"},
        {"two cameras, Chinese",
         FormatFailure("record", "", "two or more cameras are connected and none was chosen"),
         UiLanguage::Chinese, "record", "已连接多个摄像头，但没有选择其中任何一个"},
        {"a cause not ours stays, Chinese",
         FormatFailure("write a frame to", "/v/a.avi", "disk quota host said no"),
         UiLanguage::Chinese, "", "无法把画面写入 /v/a.avi：disk quota host said no"},
        {"an action not known keeps its words, Chinese",
         FormatFailure("fold", "/v/a.avi", "no frame"), UiLanguage::Chinese, "",
         "无法fold /v/a.avi：没有画面"},
    };
    // Results are compared as narrow strings after WideToAnsi.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WideToAnsi(FailureCause(row.failure, row.language, row.lineAction)),
                  row.expected);
    }
}

// The cause is built with the line's own action "record", so the line's "Cannot record" prefix
// appears once and the action is not repeated.
TEST(FailureCause, FillsTheCannotRecordLineWithoutItsPrefixTwice) {
    const Failure failure = FormatFailure("record", "", "no camera is connected");
    EXPECT_EQ(WideToAnsi(StatusLine(
                  StatusText::CannotRecord, UiLanguage::English,
                  StatusFields::OfCause(FailureCause(failure, UiLanguage::English, "record")))),
              "Cannot record: no camera is connected");
    // The Chinese line uses the same pairing: one prefix, then the translated cause.
    EXPECT_EQ(WideToAnsi(StatusLine(
                  StatusText::CannotRecord, UiLanguage::Chinese,
                  StatusFields::OfCause(FailureCause(failure, UiLanguage::Chinese, "record")))),
              "无法录像：没有连接摄像头");
}

}  // namespace
}  // namespace orvx
