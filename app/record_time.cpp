/*
 * Turns a millisecond count into an hours:minutes:seconds string, dropping whole days and rounding
 * down to the second.
 */
#include "record_time.h"

#include <cstdio>

namespace orvx {

std::string FormatRecordTime(int64_t elapsedMs) {
    constexpr int64_t kDayMs = 86'400'000;
    // Example: 90,061,500 ms is one day plus 3,661,500 ms, which gives 1 h, 1 min and 1 s, so
    // "01:01:01".
    const int64_t withinDay = elapsedMs < 0 ? 0 : elapsedMs % kDayMs;
    const int hours = static_cast<int>(withinDay / 3'600'000);
    const int64_t afterHours = withinDay % 3'600'000;
    const int minutes = static_cast<int>(afterHours / 60'000);
    const int seconds = static_cast<int>((afterHours % 60'000) / 1'000);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
    return text;
}

}  // namespace orvx
