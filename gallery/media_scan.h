// The gallery's list of media: the pictures (".jpg", ".jpeg", ".bmp") and recordings (".avi")
// of a set of folders, newest first, with the marked version and notes file of each.
// Pure file-system reads; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::gallery {

enum class MediaKind { Picture, Recording };

struct MediaItem {
    std::string path;  // absolute, UTF-8
    MediaKind kind = MediaKind::Picture;
    int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
    int64_t sizeBytes = 0;
    std::string markedPath;  // "<stem>-marked.jpg" beside it when that exists, else empty
};

struct ScanResult {
    std::vector<MediaItem> items;     // newest first; ties by path
    std::vector<std::string> errors;  // "cannot list <folder>: <cause>", one per folder
};

// Lists the media files directly inside each folder (not below). A folder given twice, or
// twice under different spellings, is listed once; a missing folder is no error (nothing has
// been saved there yet); an unreadable one is. A marked picture whose original is present is
// not listed on its own: it belongs to the original's item.
ScanResult ScanFolders(const std::vector<std::string>& folders);

// The kind by the file name's extension (case-insensitive); false for anything else.
bool MediaKindOfName(const std::string& name, MediaKind* kind);

// "<folder>/<stem>-marked.jpg" for "<folder>/<stem>.<ext>".
std::string MarkedPathFor(const std::string& originalPath);
// True for a name that ends in "-marked.jpg".
bool IsMarkedName(const std::string& name);

// Local calendar day (year*10000 + month*100 + day) of a modification time.
int32_t LocalDayOf(int64_t modifiedNs);

}  // namespace orvx::gallery
