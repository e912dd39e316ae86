// The recording-time label of the home page: the record timer adds 100 ms per tick and the
// label shows the sum as hours, minutes and seconds. It counts ticks, not the clock.
#pragma once

#include <cstdint>
#include <string>

namespace orvx {

// The label's timer: control timer 18888 on "lab_Recodetime", one tick per 100 ms.
inline constexpr int kRecordTimerId = 18888;
inline constexpr int kRecordTimerPeriodMs = 100;

// "%02d:%02d:%02d" of elapsedMs; whole days are dropped, so 24 h shows "00:00:00" again.
// A negative value shows "00:00:00".
std::string FormatRecordTime(int64_t elapsedMs);

}  // namespace orvx
