/*
 * Works out when a gallery item was taken. ReadExifOfFile reads the head of a file, ReadExif walks
 * its JPEG segments to the Exif block, and ReadTiff with the Tiff reader takes orientation from
 * the first directory and the original time from the Exif sub-directory. TimeFromCaptureName
 * parses capture-style file names. LocalMs turns fields into local-time milliseconds, -1 when they
 * form no valid time. TakenTimeOf tries Exif, then the name, then file times, and says which
 * source won.
 */
#include "gallery/item_time.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <fcntl.h>
#include <unistd.h>

#include <regex>

namespace orvx::gallery {

namespace {

int64_t LocalMs(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return -1;
    const QDateTime when(date, time);
    return when.isValid() ? when.toMSecsSinceEpoch() : -1;
}

// Byte order aware reads inside the TIFF block; false past its end.
struct Tiff {
    std::string_view bytes;
    bool bigEndian = false;

    bool U16(size_t at, uint32_t* value) const {
        if (at + 2 > bytes.size())
            return false;
        // Offsets are relative to the TIFF block, which starts at its byte-order mark.
        const auto b = [this, at](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
        *value = bigEndian ? (b(0) << 8 | b(1)) : (b(1) << 8 | b(0));
        return true;
    }
    bool U32(size_t at, uint32_t* value) const {
        uint32_t high = 0, low = 0;
        // Two 16-bit halves in the block's byte order; big-endian puts the high half first.
        if (!U16(at, bigEndian ? &high : &low) || !U16(at + 2, bigEndian ? &low : &high))
            return false;
        *value = high << 16 | low;
        return true;
    }
    // Calls visit(tag, type, count, entryOffset) for each entry of the directory at offset.
    template <typename Visit>
    void Directory(uint32_t offset, Visit visit) const {
        uint32_t count = 0;
        if (!U16(offset, &count))
            return;
        for (uint32_t i = 0; i < count; ++i) {
            // Each entry is 12 bytes after the 2-byte count; the walk stops at the first entry
            // running past the bytes, keeping those already visited.
            const size_t entry = offset + 2 + static_cast<size_t>(i) * 12;
            uint32_t tag = 0, type = 0, n = 0;
            if (!U16(entry, &tag) || !U16(entry + 2, &type) || !U32(entry + 4, &n))
                return;
            visit(tag, type, n, entry);
        }
    }
};

constexpr uint32_t kOrientationTag = 0x0112;
constexpr uint32_t kExifPointerTag = 0x8769;
constexpr uint32_t kDateTimeOriginalTag = 0x9003;

void ReadTiff(const Tiff& tiff, ExifFacts* facts) {
    uint32_t ifd0 = 0;
    // The first directory's offset follows the byte-order mark and the 2-byte magic.
    if (!tiff.U32(4, &ifd0))
        return;
    uint32_t exifIfd = 0;
    tiff.Directory(ifd0, [&](uint32_t tag, uint32_t type, uint32_t, size_t entry) {
        uint32_t value = 0;
        // Orientation is accepted only as a 16-bit value (type 3) from 1 to 8.
        if (tag == kOrientationTag && type == 3 && tiff.U16(entry + 8, &value) && value >= 1 &&
            value <= 8)
            facts->orientation = static_cast<int>(value);
        if (tag == kExifPointerTag && tiff.U32(entry + 8, &value))
            exifIfd = value;
    });
    // Zero means no Exif sub-directory.
    if (exifIfd == 0)
        return;
    tiff.Directory(exifIfd, [&](uint32_t tag, uint32_t type, uint32_t count, size_t entry) {
        uint32_t at = 0;
        // The time must be text (type 2) of at least 19 characters; at 19 it no longer fits the
        // entry, so the entry holds its offset.
        if (tag != kDateTimeOriginalTag || type != 2 || count < 19 || !tiff.U32(entry + 8, &at) ||
            at + 19 > tiff.bytes.size())
            return;
        const std::string text(tiff.bytes.substr(at, 19));  // "YYYY:MM:DD HH:MM:SS"
        static const std::regex pattern(R"((\d{4}):(\d{2}):(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
        std::smatch m;
        if (!std::regex_match(text, m, pattern))
            return;
        // Each group is all digits, so stoi cannot throw; seconds are whole, so milliseconds are
        // 0.
        facts->dateTimeOriginalMs = LocalMs(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]),
                                            std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), 0);
    });
}

}  // namespace

int64_t TimeFromCaptureName(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    // Only the name after the last '/' is matched.
    const std::string name(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:-(\d{2})-(\d{2})-(\d{2})-|-(\d{2})-(\d{2})(\d{2})|)"
        R"( (\d{2})-(\d{2})_(\d{2})_)(\d{3})(?:_\d+)?(?:-marked)?\.(?:jpg|jpeg|bmp|avi)$)",
        std::regex::icase);
    std::smatch m;
    if (!std::regex_match(name, m, pattern))
        return -1;
    // The three name forms put hour, minute and second in different groups.
    const int group = m[4].matched ? 4 : m[7].matched ? 7 : 10;
    return LocalMs(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[group]),
                   std::stoi(m[group + 1]), std::stoi(m[group + 2]), std::stoi(m[13]));
}

ExifFacts ReadExif(std::string_view jpeg) {
    ExifFacts facts;
    // Anything not starting with the JPEG start-of-image marker has no Exif here.
    if (jpeg.size() < 4 || static_cast<uint8_t>(jpeg[0]) != 0xFF ||
        static_cast<uint8_t>(jpeg[1]) != 0xD8)
        return facts;
    size_t at = 2;
    while (at + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
        // The length is big-endian and counts its own two bytes, so a segment spans 2 + length
        // bytes from its marker.
        const size_t length =
            static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]);
        if (marker == 0xDA || marker == 0xD9 || length < 2 || at + 2 + length > jpeg.size())
            break;  // picture data begins, or a segment runs past the bytes
        const std::string_view body = jpeg.substr(at + 4, length - 2);
        if (marker == 0xE1 && body.size() > 14 &&
            body.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            Tiff tiff{body.substr(6)};
            const std::string_view order = tiff.bytes.substr(0, 2);
            if (order == "MM" || order == "II") {
                tiff.bigEndian = order == "MM";
                ReadTiff(tiff, &facts);
            }
            // Only the first Exif segment is read, even when its byte order is neither form.
            break;
        }
        at += 2 + length;
    }
    return facts;
}

ExifFacts ReadExifOfFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    // Only the first 256 KiB are read; the Exif segment sits among the header segments at the
    // front. A read error or a shorter file just ends the buffer early.
    std::string bytes(256 * 1024, '\0');
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n <= 0)
            break;
        filled += static_cast<size_t>(n);
    }
    close(fd);
    bytes.resize(filled);
    return ReadExif(bytes);
}

TakenTime TakenTimeOf(const std::string& path, bool recording, int64_t modifiedMs,
                      int64_t durationMs) {
    // Recordings skip the Exif read; stills fall through to the name when no original time is
    // found.
    if (!recording) {
        const int64_t exif = ReadExifOfFile(path).dateTimeOriginalMs;
        if (exif >= 0)
            return {exif, TimeSource::Exif};
    }
    const int64_t named = TimeFromCaptureName(path);
    if (named >= 0)
        return {named, TimeSource::Name};
    // The file time is taken as the end of writing: modified 1,000,000 ms with 60,000 ms duration
    // gives 940,000 ms.
    if (recording && durationMs > 0)
        return {modifiedMs - durationMs, TimeSource::FileTimeMinusDuration};
    return {modifiedMs, TimeSource::FileTime};
}

}  // namespace orvx::gallery
