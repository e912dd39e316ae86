// The viewer's status lines in both languages: what became of a recording or a snapshot, and
// what the video area says while no picture comes. Pure data and formatting, no Qt; any thread.
//
//   StatusLine(StatusText::VideoSaved, UiLanguage::English, {.file = u"a.avi"})
//       -> u"Video saved: a.avi"
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/failure.h"
#include "ui/pages/language_texts.h"

namespace orvx {

enum class StatusText {
    VideoSaved,              // {file}
    VideoSavedCameraLost,    // {file}
    VideoSavedCameraSwitch,  // {file}
    RecordingStoppedEarly,   // {cause} {frames} {file}
    CannotRecord,            // {cause}
    PictureSaved,            // {file}
    CannotSavePicture,       // {cause}
    CameraUnavailable,       // {cause}
    Reconnecting,
    NoPicture,
    ChooseCamera,
    CannotRememberOrientation,  // {cause}
};

struct StatusFields {
    std::u16string file;
    std::u16string cause;
    uint64_t frames = 0;

    static StatusFields OfFile(std::u16string file) { return {std::move(file), {}, 0}; }
    static StatusFields OfCause(std::u16string cause) { return {{}, std::move(cause), 0}; }
};

std::u16string StatusLine(StatusText which, UiLanguage language, const StatusFields& fields = {});

// A failure as a status line's {cause}, in the user's language: "cannot create /v/a.avi: No
// space left on device" or "无法创建 /v/a.avi：磁盘空间不足". The actions and the causes the
// program words itself are translated, and the system's commonest error causes; any other
// cause (a camera's or a library's own words) stays as it came. A failure of the line's own
// action (`lineAction`, "record" under "Cannot record:") gives its cause alone, so the line
// does not say it twice.
std::u16string FailureCause(const Failure& failure, UiLanguage language,
                            std::string_view lineAction = {});

}  // namespace orvx
