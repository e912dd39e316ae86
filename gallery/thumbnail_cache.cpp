/*
 * Keeps finished thumbnails as small files so that revisiting the gallery does not decode every
 * picture again. EntryPath hashes the media file's path, size, modification time and the thumbnail
 * box into a file name. Store writes a fixed little-endian header of the Thumbnail's numbers,
 * followed by JPEG bytes, through a temporary file and a rename. Load reads that back and decodes
 * the JPEG, and CachedThumbnail tries Load before making and storing a new thumbnail.
 */
#include "gallery/thumbnail_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/folders.h"
#include "base/write_all.h"
#include "gallery/sha256.h"

namespace orvx::gallery {

namespace {

// Entry: magic, then little-endian width, height (int32), duration ms (int64), frame count
// (uint32), then the JPEG bytes of the thumbnail.
constexpr char kMagic[8] = {'O', 'R', 'V', 'X', 'T', 'H', 'M', '1'};
// 28 bytes: the 8-byte magic, then the four numbers at offsets 8, 12, 16 and 24.
constexpr size_t kHeaderBytes = 8 + 4 + 4 + 8 + 4;

// Appends the low bytes of value, least significant first: Put(out, 300, 4) adds 2C 01 00 00.
void Put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t Get(const std::string& in, size_t at, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint64_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
    return value;
}

// A cache entry needs no fsync: a torn one fails the magic or the decode and is made again.
bool WriteEntry(const std::string& path, const std::string& bytes, std::string* error) {
    // The temporary file sits beside the entry, so the rename stays on one file system and
    // replaces an old entry in one step.
    std::string temporary = path + ".tmp-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    int cause = 0;
    if (!WriteAll(fd, bytes.data(), bytes.size()))
        cause = errno;
    if (close(fd) != 0 && cause == 0)
        cause = errno;
    // Renames only after a complete write and close, so a reader sees either the old entry or the
    // whole new one.
    if (cause == 0 && rename(name.data(), path.c_str()) != 0)
        cause = errno;
    if (cause != 0) {
        unlink(name.data());
        *error = "cannot write " + path + ": " + std::strerror(cause);
        return false;
    }
    return true;
}

}  // namespace

std::string DefaultThumbnailFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/orvx/thumbnails";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/orvx/thumbnails";
    return {};
}

ThumbnailCache::ThumbnailCache(std::string folder) : folder_(std::move(folder)) {}

std::string ThumbnailCache::EntryPath(const MediaItem& item) const {
    // "upright": entries made before pictures were turned by their EXIF orientation are not
    // taken for the upright ones.
    const std::string key = item.path + '\n' + std::to_string(item.sizeBytes) + '\n' +
                            std::to_string(item.modifiedNs) + '\n' +
                            std::to_string(kThumbnailWidth) + 'x' +
                            std::to_string(kThumbnailHeight) + "\nupright";
    // A changed size, modification time or thumbnail box gives another key and so another file;
    // the old file is left where it is.
    return folder_ + "/" + Sha256Hex(key) + ".thumb";
}

bool ThumbnailCache::Load(const MediaItem& item, Thumbnail* out) const {
    if (folder_.empty())
        return false;
    std::string bytes, error;
    // An entry needs at least one byte past the header; a short, foreign or unreadable file counts
    // as a miss.
    if (!ReadWholeFile(EntryPath(item), &bytes, &error) || bytes.size() <= kHeaderBytes ||
        std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    Thumbnail thumbnail;
    thumbnail.width = static_cast<int32_t>(Get(bytes, 8, 4));
    thumbnail.height = static_cast<int32_t>(Get(bytes, 12, 4));
    // A duration of -1 is stored as eight FF bytes and casts back to -1.
    thumbnail.durationMs = static_cast<int64_t>(Get(bytes, 16, 8));
    thumbnail.frameCount = static_cast<uint32_t>(Get(bytes, 24, 4));
    thumbnail.image =
        DecodeJpegScaled(std::string_view(bytes).substr(kHeaderBytes), QSize(), &error);
    if (thumbnail.image.isNull())
        return false;
    *out = std::move(thumbnail);
    return true;
}

bool ThumbnailCache::Store(const MediaItem& item, const Thumbnail& thumbnail,
                           std::string* error) const {
    // A null image is reported as stored without writing anything, so a picture that failed to
    // decode is tried again next time.
    if (folder_.empty() || thumbnail.image.isNull())
        return true;
    const std::string jpeg = EncodeJpeg(thumbnail.image, 85, error);
    if (jpeg.empty())
        return false;
    if (!CreateFolderPath(folder_, 0700)) {
        *error = "cannot create " + folder_ + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes(kMagic, sizeof kMagic);
    Put(bytes, static_cast<uint32_t>(thumbnail.width), 4);
    Put(bytes, static_cast<uint32_t>(thumbnail.height), 4);
    Put(bytes, static_cast<uint64_t>(thumbnail.durationMs), 8);
    Put(bytes, thumbnail.frameCount, 4);
    bytes += jpeg;
    return WriteEntry(EntryPath(item), bytes, error);
}

Thumbnail CachedThumbnail(const ThumbnailCache& cache, const MediaItem& item) {
    Thumbnail thumbnail;
    if (cache.Load(item, &thumbnail))
        return thumbnail;
    thumbnail = MakeThumbnail(item.path, item.kind);
    std::string ignored;  // the gallery works without the cache; the next visit tries again
    cache.Store(item, thumbnail, &ignored);
    return thumbnail;
}

}  // namespace orvx::gallery
