/*
 * Turns picture and recording files into scaled QImages, and QImages back into JPEG bytes.
 * LoadInto is the shared path behind MakeThumbnail and LoadPicture. A recording goes through
 * ProbeRecording and its first frame, and a JPEG goes through ReadWholeFile, its EXIF orientation
 * and DecodeJpegScaled. Any other picture goes through Qt's bitmap reader. DecodeJpegScaled asks
 * the decoder for the smallest DCT scale that still covers the box and lets FitInto shrink the
 * rest smoothly; Upright then turns the result. PictureSize reads headers only.
 */
#include "gallery/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageReader>
#include <QTransform>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "gallery/item_time.h"
#include "gallery/recording_probe.h"
#include "media/jpeg_decoder.h"

namespace orvx::gallery {

namespace {

struct TjFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjFree>;

// The smallest DCT scale whose output still covers the box: decoding less is faster and the
// final smooth scaling then only shrinks.
JpegScale PickScale(int width, int height, QSize box) {
    // An empty box or unknown size asks for the full 8/8 decode, which is how a null box in
    // DecodeJpegScaled means full size.
    if (box.isEmpty() || width <= 0 || height <= 0)
        return JpegScale{8};
    // fit makes the whole picture fit the box, and need* are the sizes after it, rounded up:
    // 4000x3000 into 160x120 gives fit 0.04 and a need of 160x120.
    const double fit = std::min(static_cast<double>(box.width()) / width,
                                static_cast<double>(box.height()) / height);
    const int64_t needWidth = static_cast<int64_t>(std::ceil(width * fit));
    const int64_t needHeight = static_cast<int64_t>(std::ceil(height * fit));
    // Takes the first of 1/8 to 7/8 that covers the need. For 4000x3000, 1/8 gives 500x375 and
    // wins. For 1000x750 into 800x600, 6/8 gives only 750 wide, so 7/8 (875x657) is picked.
    for (int eighths = 1; eighths < 8; ++eighths) {
        // The decoder's output size at eighths/8, rounded up as libjpeg does.
        const int64_t w = (static_cast<int64_t>(width) * eighths + 7) / 8;
        const int64_t h = (static_cast<int64_t>(height) * eighths + 7) / 8;
        if (w >= needWidth && h >= needHeight)
            return JpegScale{eighths};
    }
    return JpegScale{8};
}

QImage FitInto(QImage image, QSize box) {
    // A picture already inside the box is returned as is, so FitInto only shrinks and never
    // enlarges.
    if (image.isNull() || box.isEmpty() ||
        (image.width() <= box.width() && image.height() <= box.height()))
        return image;
    return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage ReadBitmap(const std::string& path, QSize box, std::string* error, int32_t* width,
                  int32_t* height) {
    std::string bytes;
    if (!ReadWholeFile(path, &bytes, error))
        return {};
    // fromRawData does not copy, so bytes must outlive data, buffer and reader; all of them end
    // with this function.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    const QSize full = reader.size();
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        *error = path + " is not a readable picture (" + reader.errorString().toStdString() + ")";
        return {};
    }
    // Qt's reader fills missing rows of a short file; a bitmap's header says how long it is.
    if (bytes.size() >= 6) {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
        // The last byte is widened before its shift by 24, so the shift cannot overflow an int.
        const uint32_t declared = p[2] | p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24;
        if (declared > bytes.size()) {
            *error = path + " is cut short (" + std::to_string(bytes.size()) + " of " +
                     std::to_string(declared) + " bytes)";
            return {};
        }
    }
    *width = full.width();
    *height = full.height();
    return FitInto(image.convertToFormat(QImage::Format_RGB32), box);
}

// Any picture name other than a .bmp one, in any letter case, is treated as JPEG, so the reader is
// chosen by extension rather than content.
bool IsJpegName(const std::string& path) {
    MediaKind kind;
    if (!MediaKindOfName(path, &kind) || kind != MediaKind::Picture)
        return false;
    const size_t dot = path.rfind('.');
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext != ".bmp";
}

}  // namespace

QImage Upright(QImage image, int orientation) {
    // Orientation 4 is flipped top to bottom; 2, 5 and 7 are flipped left to right. The flip comes
    // before any turn.
    const bool mirror =
        orientation == 2 || orientation == 4 || orientation == 5 || orientation == 7;
    if (mirror)
        image = image.mirrored(orientation != 4, orientation == 4);
    int degrees = 0;
    // Orientation 3 turns 180 degrees, 6 and 7 turn 90, and 5 and 8 turn 270. Orientation 1 and
    // any value outside 1..8 return the image unchanged.
    switch (orientation) {
        case 3:
            degrees = 180;
            break;
        case 5:
        case 8:
            degrees = 270;
            break;
        case 6:
        case 7:
            degrees = 90;
            break;
        default:
            break;
    }
    return degrees == 0 ? image : image.transformed(QTransform().rotate(degrees));
}

namespace {

// Fills out's size, recording data and error, and returns the picture; the caller stores the
// picture into out itself.
QImage LoadInto(const std::string& path, MediaKind kind, QSize box, Thumbnail& out) {
    if (kind == MediaKind::Recording) {
        const RecordingInfo info = ProbeRecording(path);
        out.width = info.width;
        out.height = info.height;
        out.frameCount = info.frameCount;
        out.durationMs = info.durationMs;
        if (!info.ok) {
            out.error = info.error;
            return {};
        }
        std::string why;
        const std::string_view frame(reinterpret_cast<const char*>(info.firstFrame.data()),
                                     info.firstFrame.size());
        QImage image = DecodeJpegScaled(frame, box, &why);
        if (image.isNull())
            out.error = path + ": first frame: " + why;
        return image;
    }
    if (!IsJpegName(path))
        return ReadBitmap(path, box, &out.error, &out.width, &out.height);
    std::string bytes;
    if (!ReadWholeFile(path, &bytes, &out.error))
        return {};
    // A phone's picture is stored as the sensor saw it, with EXIF saying how to turn it.
    const int orientation = ReadExif(bytes).orientation;
    // Orientations 5..8 include a quarter turn, so width and height trade places once the picture
    // is upright.
    const bool sideways = orientation >= 5;
    std::string why;
    QImage image =
        DecodeJpegScaled(bytes, sideways ? box.transposed() : box, &why, &out.width, &out.height);
    if (image.isNull()) {
        out.error = path + ": " + why;
        return image;
    }
    if (sideways)
        std::swap(out.width, out.height);
    return Upright(std::move(image), orientation);
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        const int cause = errno;
        if (fd >= 0)
            close(fd);
        *error = "cannot read " + path + ": " + std::strerror(cause);
        return false;
    }
    // The buffer is sized from fstat. A file that grows meanwhile is cut at that size, and one
    // that shrinks ends where read returns 0.
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int cause = errno;
            close(fd);
            *error = "cannot read " + path + ": " + std::strerror(cause);
            return false;
        }
        if (got == 0)
            break;  // shrank while reading: use what is there
        done += static_cast<size_t>(got);
    }
    bytes->resize(done);
    close(fd);
    return true;
}

QImage DecodeJpegScaled(std::string_view jpeg, QSize box, std::string* error, int32_t* fullWidth,
                        int32_t* fullHeight) {
    JpegDecoder decoder(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
    const bool headerRead = decoder.ReadHeader();
    // The full size is reported as soon as the header yields one, even if Prepare or Decode fails
    // afterwards.
    if (decoder.Width() > 0 && decoder.Height() > 0) {
        if (fullWidth != nullptr)
            *fullWidth = decoder.Width();
        if (fullHeight != nullptr)
            *fullHeight = decoder.Height();
    }
    int width = 0, height = 0;
    if (!headerRead || !decoder.Prepare(PickScale(decoder.Width(), decoder.Height(), box),
                                        JpegDct::Fast, &width, &height)) {
        *error = decoder.Error();
        return {};
    }
    QImage image(width, height, QImage::Format_RGB32);
    // QImage is null when its pixels cannot be allocated; that case is reported instead of passing
    // a null pointer to Decode.
    if (image.isNull()) {
        *error = "not enough memory for a " + std::to_string(width) + "x" + std::to_string(height) +
                 " picture";
        return {};
    }
    if (!decoder.Decode(image.bits(), static_cast<size_t>(image.bytesPerLine()))) {
        *error = decoder.Error();
        return {};
    }
    return FitInto(std::move(image), box);
}

Thumbnail MakeThumbnail(const std::string& path, MediaKind kind, QSize box) {
    Thumbnail thumbnail;
    thumbnail.image = LoadInto(path, kind, box, thumbnail);
    // Gives every picture-less result a reason, so error is set whenever image is null.
    if (thumbnail.image.isNull() && thumbnail.error.empty())
        thumbnail.error = path + " gave no picture";
    return thumbnail;
}

QImage LoadPicture(const std::string& path, MediaKind kind, QSize box, std::string* error) {
    Thumbnail out;
    QImage image = LoadInto(path, kind, box, out);
    if (image.isNull())
        *error = out.error.empty() ? path + " gave no picture" : out.error;
    return image;
}

bool PictureSize(const std::string& path, int32_t* width, int32_t* height) {
    QImageReader reader(QString::fromStdString(path));
    if (IsJpegName(path)) {
        // Only the header is needed; a 64 KiB head holds it for every camera picture.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        std::string head(64 * 1024, '\0');
        // At most 64 KiB is read from offset 0; a shorter file gives a shorter head, and only got
        // bytes are passed on.
        const ssize_t got = pread(fd, head.data(), head.size(), 0);
        close(fd);
        if (got <= 0)
            return false;
        TjHandle handle(tjInitDecompress());
        int w = 0, h = 0, subsampling = 0, colourspace = 0;
        if (!handle ||
            tjDecompressHeader3(handle.get(), reinterpret_cast<const unsigned char*>(head.data()),
                                static_cast<unsigned long>(got), &w, &h, &subsampling,
                                &colourspace) != 0)
            return false;
        // The same head is searched for EXIF; orientations 5..8 swap the size to the upright one,
        // as LoadInto does.
        if (ReadExif(std::string_view(head.data(), static_cast<size_t>(got))).orientation >= 5)
            std::swap(w, h);
        *width = w;
        *height = h;
        return true;
    }
    reader.setFormat("bmp");
    const QSize size = reader.size();
    if (!size.isValid())
        return false;
    *width = size.width();
    *height = size.height();
    return true;
}

std::string EncodeJpeg(const QImage& source, int quality, std::string* error) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    TjHandle handle(tjInitCompress());
    if (!handle || image.isNull()) {
        *error = "cannot start the JPEG encoder";
        return {};
    }
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // turbojpeg allocates out itself. 4:2:0 halves chroma in both directions, and the accurate DCT
    // favours quality on encode.
    if (tjCompress2(handle.get(), image.constBits(), image.width(),
                    static_cast<int>(image.bytesPerLine()), image.height(), TJPF_BGRX, &out,
                    &outSize, TJSAMP_420, quality, TJFLAG_ACCURATEDCT) != 0) {
        *error = std::string("cannot encode JPEG: ") + tjGetErrorStr2(handle.get());
        tjFree(out);
        return {};
    }
    std::string bytes(reinterpret_cast<const char*>(out), outSize);
    tjFree(out);
    return bytes;
}

}  // namespace orvx::gallery
