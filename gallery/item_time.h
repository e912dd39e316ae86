// When an item was taken, as truly as its files tell: a picture's EXIF DateTimeOriginal, else
// the time in its name as the viewer writes it (local wall-clock time), else the file's time;
// a recording's start from its name, else its file time minus its duration. Also the EXIF
// orientation of a picture. Pure functions on files; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvx::gallery {

enum class TimeSource { Exif, Name, FileTime, FileTimeMinusDuration };

struct TakenTime {
    int64_t ms = 0;  // milliseconds since the epoch
    TimeSource source = TimeSource::FileTime;
};

// The local time in a name the viewer gives its files ("2024-03-05-14-07-59-123.jpg",
// "2024-03-05-14-0759123.bmp", "2024-03-05 14-07_59_123.avi", also with "_2" or "-marked"
// after it), in ms since the epoch; -1 for any other name or an impossible date.
int64_t TimeFromCaptureName(std::string_view fileName);

// What the EXIF block of JPEG bytes says; fields the block does not hold stay at their default.
struct ExifFacts {
    int64_t dateTimeOriginalMs = -1;  // local wall-clock time, ms since the epoch
    int orientation = 1;              // 1..8 as EXIF counts them; 1 = upright
};

// Reads the EXIF block at the start of JPEG bytes (the first APP1 segments); anything
// malformed is ignored field by field, never read past the bytes.
ExifFacts ReadExif(std::string_view jpeg);

// ReadExif of the first 256 KiB of a file; defaults when it cannot be read.
ExifFacts ReadExifOfFile(const std::string& path);

// The time an item was taken. modifiedMs is the file's modification time; durationMs of a
// recording (negative when unknown or for a picture).
TakenTime TakenTimeOf(const std::string& path, bool recording, int64_t modifiedMs,
                      int64_t durationMs);

}  // namespace orvx::gallery
