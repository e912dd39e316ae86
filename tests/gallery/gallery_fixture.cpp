/*
 * Writes real media files for the gallery tests with the program's own JPEG, bitmap and AVI
 * writers, and adds small helpers for file bytes, modification times and a failing write call.
 * Pictures come from a fixed pattern driven by a seed, so the same arguments give the same pixels
 * and different seeds give visibly different ones. Each writer throws std::runtime_error when the
 * underlying writer reports a failure, so a test stops at setup instead of reading a half-made
 * file. Each returns the path it built from the folder and the name.
 */
#include "tests/gallery/gallery_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/text.h"
#include "media/avi_writer.h"
#include "media/bmp_snapshot.h"
#include "media/jpeg_encoder.h"

namespace orvx::test {

namespace {

// Bottom-up RGB rows, as the project's encoder takes them.
std::vector<uint8_t> Pattern(int32_t width, int32_t height, uint8_t seed) {
    // Three bytes per pixel; the product is taken in size_t rather than in int32_t.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            // The square covers the open ranges between a quarter and a half of each side. For 64
            // x 48 that is x 17..31 and y 13..23.
            const bool square = x > width / 4 && x < width / 2 && y > height / 4 && y < height / 2;
            // Outside the square, red rises with x and never reaches 256: at width 64, x = 63
            // gives 63 * 255 / 64 = 251. Inside it, seed * 53 wraps modulo 256.
            p[0] = square ? static_cast<uint8_t>(seed * 53) : static_cast<uint8_t>(x * 255 / width);
            p[1] = square ? 40 : static_cast<uint8_t>(y * 255 / height);
            // Blue depends only on the seed, so every pixel of one picture shares it.
            p[2] = static_cast<uint8_t>(seed * 37);
        }
    }
    return rgb;
}

}  // namespace

std::string MakeJpeg(int32_t width, int32_t height, uint8_t seed) {
    const std::vector<uint8_t> rgb = Pattern(width, height, seed);
    const JpegBuffer jpeg = EncodeJpeg(rgb.data(), width, height);
    if (jpeg.empty())
        throw std::runtime_error("EncodeJpeg failed");
    // Copies the encoded bytes into a std::string so tests can write and compare them like text.
    return std::string(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
}

void WriteText(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A file that cannot be opened also leaves the stream failed, so this one check covers both
    // open and write errors.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A missing file gives an empty string rather than an exception.
    text << in.rdbuf();
    return text.str();
}

std::string WriteJpegStill(const std::string& folder, const std::string& name, int32_t width,
                           int32_t height, uint8_t seed) {
    const std::string path = folder + "/" + name;
    WriteText(path, MakeJpeg(width, height, seed));
    return path;
}

std::string WriteBmpStill(const std::string& folder, const std::string& name, int32_t width,
                          int32_t height, uint8_t seed) {
    const std::string path = folder + "/" + name;
    // Four bytes per pixel in blue, green, red, unused order. The gradients match Pattern's, but
    // there is no square.
    std::vector<uint8_t> bgrx(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = bgrx.data() + (static_cast<size_t>(y) * width + x) * 4;
            p[0] = static_cast<uint8_t>(seed * 37);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>(x * 255 / width);
            p[3] = 0;
        }
    }
    // USB snapshots are top-down: the height is stored negative.
    if (!WriteBmpSnapshot(AnsiToWide(path), bgrx.data(), bgrx.size(), width, -height, 32))
        throw std::runtime_error("WriteBmpSnapshot failed for " + path);
    return path;
}

std::string WriteRecording(const std::string& folder, const std::string& name, int32_t width,
                           int32_t height, uint32_t frames) {
    const std::string path = folder + "/" + name;
    auto writer = AviWriter::Open(path);
    // The video format, 16 frames per second of MJPG, is set before any frame is written.
    if (!writer || writer->SetVideo(width, height, 16.0, "MJPG") != 0)
        throw std::runtime_error("cannot open recording " + path);
    for (uint32_t i = 0; i < frames; ++i) {
        // Seeds start at 1 and wrap modulo 256, so neighbouring frames always differ.
        const std::string jpeg = MakeJpeg(width, height, static_cast<uint8_t>(i + 1));
        if (writer->WriteFrame(jpeg.data(), static_cast<uint32_t>(jpeg.size())) != 0)
            throw std::runtime_error("cannot write a frame to " + path);
    }
    // Close takes the writer over. A non-zero result means the recording could not be finished,
    // even if every frame was written.
    if (AviWriter::Close(std::move(writer)) != 0)
        throw std::runtime_error("cannot finish " + path);
    return path;
}

void SetModifiedTime(const std::string& path, int64_t seconds) {
    // Access and modification times are both set to the same whole seconds.
    utimbuf times{static_cast<time_t>(seconds), static_cast<time_t>(seconds)};
    if (utime(path.c_str(), &times) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

ssize_t FullDiskWrite(int, const void*, size_t) {
    // Has the shape of a write(2) call, but touches no data: every call sets errno to ENOSPC and
    // returns -1.
    errno = ENOSPC;
    return -1;
}

}  // namespace orvx::test
