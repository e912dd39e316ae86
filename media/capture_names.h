// File names of recordings and snapshots, built from the local wall-clock time.
// Paths are UTF-16, the folder as stored followed by the name (one '/' between them, also
// after a folder stored with its trailing slash); nothing is cut, so the name and
// its extension always survive (a path the file system refuses fails when the file is created,
// with its cause). Two files within one millisecond get the same name: the writers never
// replace a file and add "_2", ... (unique_file.h). Pure functions; any thread.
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

// videoFolder as stored + "/%04i-%02i-%02i %02i-%02i_%02i_%03i.avi".
// Example: u"/v" at 2024-03-05 14:07:59.123 -> u"/v/2024-03-05 14-07_59_123.avi".
std::u16string RecordingPath(const std::u16string& videoFolder, const LocalTime& t);

// pictureFolder + "/%04i-%02i-%02i-%02i-%02i%02i%03i.bmp".
// Example: u"/p" -> u"/p/2024-03-05-14-0759123.bmp".
std::u16string BmpSnapshotPath(const std::u16string& pictureFolder, const LocalTime& t);

// pictureFolder + "/%04i-%02i-%02i-%02i-%02i-%02i-%03i.jpg".
// Example: u"/p" -> u"/p/2024-03-05-14-07-59-123.jpg".
std::u16string JpegSnapshotPath(const std::u16string& pictureFolder, const LocalTime& t);

}  // namespace orvx
