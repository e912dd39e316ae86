#include "media/bmp_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "base/text.h"
#include "base/unique_file.h"
#include "base/write_all.h"

namespace orvx {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void BuildBitmapHeader(uint8_t (&h)[kHeaderBytes], uint32_t frameBytes, int32_t width,
                       int32_t height, int32_t bitCount) {
    std::memset(h, 0, sizeof h);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, kHeaderBytes + frameBytes);
    Put32(h + 10, kHeaderBytes);  // pixel data offset
    Put32(h + 14, kInfoHeaderBytes);
    Put32(h + 18, static_cast<uint32_t>(width));
    Put32(h + 22, static_cast<uint32_t>(height));
    Put16(h + 26, 1);  // planes
    Put16(h + 28, static_cast<uint16_t>(bitCount));
    // Compression, image size, resolutions and colour counts stay 0; no colour table.
}

}  // namespace

SnapshotResult SaveBmpSnapshot(const std::u16string& path, const uint8_t* frame, size_t length,
                               int32_t width, int32_t height, int32_t bitCount) {
    SnapshotResult result;
    const std::string narrowPath = WideToAnsi(path);
    // The file size field is 32 bits wide.
    if (length > std::numeric_limits<uint32_t>::max() - kHeaderBytes) {
        result.failure = ErrnoFailure("write", narrowPath, EFBIG);
        return result;
    }
    if (frame == nullptr && length != 0) {
        result.failure = FormatFailure("write", narrowPath, "no frame");
        return result;
    }
    const size_t slash = narrowPath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // Only the last level is created; an existing folder is fine, other failures show up
        // when the file is created.
        ::mkdir(narrowPath.substr(0, slash).c_str(), 0755);
    }
    UniqueFile file = CreateUniqueFile(narrowPath);
    if (file.failure) {
        result.failure = std::move(file.failure);
        return result;
    }
    uint8_t header[kHeaderBytes];
    BuildBitmapHeader(header, static_cast<uint32_t>(length), width, height, bitCount);
    bool ok = WriteAll(file.fd, header, sizeof header) && WriteAll(file.fd, frame, length);
    int error = ok ? 0 : errno;
    if (::close(file.fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        // A bitmap shorter than its header says is of no use to anybody; the file is ours.
        ::unlink(file.path.c_str());
        result.failure = ErrnoFailure("write", file.path, error != 0 ? error : EIO);
        return result;
    }
    result.path = AnsiToWide(file.path);
    return result;
}

bool WriteBmpSnapshot(const std::u16string& path, const uint8_t* frame, size_t length,
                      int32_t width, int32_t height, int32_t bitCount) {
    return !SaveBmpSnapshot(path, frame, length, width, height, bitCount).failure;
}

}  // namespace orvx
