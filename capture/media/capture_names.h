// File names of recordings and snapshots, built from the local wall-clock time.
// Paths are UTF-16 and at most kMaxPathUnits code units long (text.h); what does not fit is cut
// off, so a very long folder loses the name or part of it. Pure functions; any thread.
#pragma once

#include <chrono>
#include <string>

namespace orvx {

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};

// The local time now, to the millisecond.
LocalTime LocalTimeNow();
// The local time of a given instant, to the millisecond.
LocalTime LocalTimeAt(std::chrono::system_clock::time_point instant);

// videoFolder as stored + "/%04i-%02i-%02i %02i-%02i_%02i_%03i.avi", cut to kMaxPathUnits.
// Example: u"/v" at 2024-03-05 14:07:59.123 -> u"/v/2024-03-05 14-07_59_123.avi".
std::u16string RecordingPath(const std::u16string& videoFolder, const LocalTime& t);

// pictureFolder cut to kMaxPathUnits, + "/%04i-%02i-%02i-%02i-%02i%02i%03i.bmp", the whole cut
// again. Example: u"/p" -> u"/p/2024-03-05-14-0759123.bmp".
std::u16string BmpSnapshotPath(const std::u16string& pictureFolder, const LocalTime& t);

// pictureFolder cut to kMaxPathUnits, + "/%04i-%02i-%02i-%02i-%02i-%02i-%03i.jpg", the whole
// cut again. Example: u"/p" -> u"/p/2024-03-05-14-07-59-123.jpg".
std::u16string JpegSnapshotPath(const std::u16string& pictureFolder, const LocalTime& t);

}  // namespace orvx
