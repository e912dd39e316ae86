// A folder of real media for the gallery tests and benchmarks, made with the program's own
// writers: JPEG stills (the WiFi snapshot kind), bitmaps (the USB snapshot kind, top-down BGRx)
// and MJPEG recordings written by AviWriter.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvx::test {

// A JPEG picture of width x height with a gradient and a seed-coloured square.
std::string MakeJpeg(int32_t width, int32_t height, uint8_t seed);

// Writes a still; returns its path.
std::string WriteJpegStill(const std::string& folder, const std::string& name, int32_t width,
                           int32_t height, uint8_t seed);
std::string WriteBmpStill(const std::string& folder, const std::string& name, int32_t width,
                          int32_t height, uint8_t seed);
// A finalised recording of `frames` JPEG frames at 16 fps; returns its path.
std::string WriteRecording(const std::string& folder, const std::string& name, int32_t width,
                           int32_t height, uint32_t frames);
void WriteText(const std::string& path, const std::string& bytes);
std::string ReadText(const std::string& path);
// Sets a file's modification time to epoch seconds.
void SetModifiedTime(const std::string& path, int64_t seconds);

// A write call for FileWriteCalls that fails at once with ENOSPC, as on a full disk.
ssize_t FullDiskWrite(int fd, const void* data, size_t length);

}  // namespace orvx::test
