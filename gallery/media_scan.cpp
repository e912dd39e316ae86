/*
 * Builds the gallery's item list from POSIX directory reads. ScanFolders skips repeated folders by
 * device and inode. ListFolder reads each folder into MediaItems with the stat modification time
 * and size, and pairs each original with its "-marked.jpg" sibling. The combined list is then
 * sorted newest first. MediaKindOfName, MarkedPathFor and IsMarkedName are the name rules shared
 * by the listing and by the report. LocalDayOf turns a modification time into a local calendar
 * day. No state outlives a call.
 */
#include "gallery/media_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <unordered_set>

namespace orvx::gallery {

namespace {

// IsMarkedName compares against this in lower case; MarkedPathFor appends it exactly as written.
constexpr std::string_view kMarkedSuffix = "-marked.jpg";

// Only ASCII letters change; the bytes of multi-byte UTF-8 characters pass through untouched.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Takes everything from the last dot, dot included, in lower case: "a.b.JPG" gives ".jpg". A name
// with no dot gives an empty string. For a path such as "/a.b/file" it gives ".b/file", which
// matches no kind.
std::string Extension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot));
}

// A folder's identity, so that "/a/b" and "/a/./b/" are listed once.
struct FolderId {
    dev_t device;
    ino_t inode;
    // Orders by device, then by inode, which is the strict ordering std::set needs.
    bool operator<(const FolderId& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

void ListFolder(const std::string& folder, std::vector<MediaItem>& items,
                std::vector<std::string>& errors) {
    // A missing folder is passed over silently; any other failure to open it is reported once with
    // its cause.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        if (errno != ENOENT)
            errors.push_back("cannot list " + folder + ": " + std::strerror(errno));
        return;
    }
    // The prefix avoids a doubled slash when the folder already ends in one.
    const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
    std::vector<MediaItem> found;
    std::unordered_set<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        MediaKind kind;
        // Hidden names and names of no media kind are dropped before any stat.
        if (name.starts_with('.') || !MediaKindOfName(name, &kind))
            continue;
        struct stat info {};
        const std::string path = prefix + name;
        // stat follows links, so a link to a regular file is listed under the link's own path.
        // Directories, devices and broken links are skipped.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        MediaItem item;
        item.path = path;
        item.kind = kind;
        item.modifiedNs =
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        item.sizeBytes = info.st_size;
        // Holds the full paths found in this folder only, so a marked picture pairs only with an
        // original in the same folder.
        names.insert(path);
        found.push_back(std::move(item));
    }
    closedir(dir);
    // Attach each marked picture to its original; one without an original stays an item.
    std::unordered_set<std::string> attached;
    // Pairing is by exact path: "IMG.JPG" pairs only with "IMG-marked.jpg". Any original, a
    // recording included, takes a sibling of that name. "X-MARKED.JPG" counts as marked, so it is
    // never treated as an original. But no original's derived path matches it, so it stays its own
    // item.
    for (MediaItem& item : found) {
        if (IsMarkedName(item.path))
            continue;
        const std::string marked = MarkedPathFor(item.path);
        if (names.contains(marked)) {
            item.markedPath = marked;
            attached.insert(marked);
        }
    }
    // This runs as a separate pass because which marked files are attached is known only after
    // every original has been seen. In a single pass, a marked file that readdir returned before
    // its original would already have been kept.
    for (MediaItem& item : found) {
        if (!attached.contains(item.path))
            items.push_back(std::move(item));
    }
}

}  // namespace

// kind is written only when the result is true. The name may be a full path, since only the
// extension counts.
bool MediaKindOfName(const std::string& name, MediaKind* kind) {
    const std::string ext = Extension(name);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".bmp") {
        *kind = MediaKind::Picture;
        return true;
    }
    if (ext == ".avi") {
        *kind = MediaKind::Recording;
        return true;
    }
    return false;
}

// A dot before the last slash belongs to a folder, so the whole path is then the stem: "/a.b/c"
// gives "/a.b/c-marked.jpg". "/x/p.bmp" gives "/x/p-marked.jpg", whatever the original's
// extension.
std::string MarkedPathFor(const std::string& originalPath) {
    const size_t slash = originalPath.rfind('/');
    const size_t dot = originalPath.rfind('.');
    const size_t stemEnd = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                               ? originalPath.size()
                               : dot;
    return originalPath.substr(0, stemEnd) + std::string(kMarkedSuffix);
}

bool IsMarkedName(const std::string& name) {
    return Lower(name).ends_with(kMarkedSuffix);
}

// A folder whose stat fails is not recorded as seen; ListFolder then ignores it when it is
// missing, or reports why it cannot be listed.
ScanResult ScanFolders(const std::vector<std::string>& folders) {
    ScanResult result;
    std::set<FolderId> seen;
    for (const std::string& folder : folders) {
        if (folder.empty())
            continue;
        struct stat info {};
        if (stat(folder.c_str(), &info) == 0) {
            if (!seen.insert(FolderId{info.st_dev, info.st_ino}).second)
                continue;
        }
        ListFolder(folder, result.items, result.errors);
    }
    // Equal times fall back to ascending path, so the order does not depend on readdir order or on
    // the order of the folders.
    std::sort(result.items.begin(), result.items.end(), [](const MediaItem& a, const MediaItem& b) {
        if (a.modifiedNs != b.modifiedNs)
            return a.modifiedNs > b.modifiedNs;
        return a.path < b.path;
    });
    return result;
}

// Uses the process's time zone at the moment of the call. Example: a time on 5 March 2024, local,
// gives 20240305.
int32_t LocalDayOf(int64_t modifiedNs) {
    const time_t seconds = static_cast<time_t>(modifiedNs / 1'000'000'000);
    std::tm local{};
    localtime_r(&seconds, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

}  // namespace orvx::gallery
