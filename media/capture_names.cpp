#include "media/capture_names.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/text.h"

namespace orvx {

namespace {

// Prints the seven time fields with one of the name formats (ASCII only) as wide text.
std::u16string FormatName(const char* format, const LocalTime& t) {
    char name[128];
    const int n = std::snprintf(name, sizeof name, format, t.year, t.month, t.day, t.hour, t.minute,
                                t.second, t.millisecond);
    if (n < 0)
        return {};
    return AnsiToWide(std::string_view(name, std::min<size_t>(size_t(n), sizeof name - 1)));
}

// Linux paths have no 260-unit limit: nothing is cut. A name the file system refuses
// (ENAMETOOLONG) fails when the file is created, with that cause.
// The formats begin with '/': a folder stored with its trailing slash (the default folders
// are) gets no second one, which every message that shows the path would repeat.
std::u16string FolderPlusName(const std::u16string& folder, const char* format,
                              const LocalTime& t) {
    const std::u16string name = FormatName(format, t);
    if (!folder.empty() && folder.back() == u'/' && !name.empty() && name.front() == u'/')
        return folder + name.substr(1);
    return folder + name;
}

}  // namespace

LocalTime LocalTimeAt(std::chrono::system_clock::time_point instant) {
    using namespace std::chrono;
    const auto sinceEpoch = instant.time_since_epoch();
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis = duration_cast<milliseconds>(sinceEpoch - wholeSeconds).count();
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
}

LocalTime LocalTimeNow() {
    return LocalTimeAt(std::chrono::system_clock::now());
}

std::u16string RecordingPath(const std::u16string& videoFolder, const LocalTime& t) {
    return FolderPlusName(videoFolder, "/%04i-%02i-%02i %02i-%02i_%02i_%03i.avi", t);
}

std::u16string BmpSnapshotPath(const std::u16string& pictureFolder, const LocalTime& t) {
    return FolderPlusName(pictureFolder, "/%04i-%02i-%02i-%02i-%02i%02i%03i.bmp", t);
}

std::u16string JpegSnapshotPath(const std::u16string& pictureFolder, const LocalTime& t) {
    return FolderPlusName(pictureFolder, "/%04i-%02i-%02i-%02i-%02i-%02i-%03i.jpg", t);
}

}  // namespace orvx
