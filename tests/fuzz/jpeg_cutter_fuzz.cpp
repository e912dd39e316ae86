// libFuzzer target: the JPEG cutter fed a random stream in random blocks must hand off exactly
// what a plain reference cutter finds in the whole stream at once.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "wifi/jpeg_cutter.h"

namespace {

// Start marker, then the first end marker after it; repeat after that end marker.
std::vector<std::string> ReferenceCut(const std::string& stream) {
    std::vector<std::string> frames;
    size_t from = 0;
    while (true) {
        size_t start = std::string::npos;
        for (size_t p = from; p + 1 < stream.size(); ++p) {
            if (static_cast<uint8_t>(stream[p]) == 0xFF && static_cast<uint8_t>(stream[p + 1]) == 0xD8) {
                start = p;
                break;
            }
        }
        if (start == std::string::npos) return frames;
        size_t end = std::string::npos;
        for (size_t p = start + 2; p + 1 < stream.size(); ++p) {
            if (static_cast<uint8_t>(stream[p]) == 0xFF && static_cast<uint8_t>(stream[p + 1]) == 0xD9) {
                end = p;
                break;
            }
        }
        if (end == std::string::npos) return frames;
        frames.push_back(stream.substr(start, end + 2 - start));
        from = end + 2;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The first bytes choose the block sizes; the rest is the stream.
    std::vector<size_t> blockSizes;
    const size_t splitCount = input.ConsumeIntegralInRange<size_t>(0, 16);
    for (size_t i = 0; i < splitCount; ++i) blockSizes.push_back(input.ConsumeIntegralInRange<size_t>(0, 64));
    const std::string stream = input.ConsumeRemainingBytesAsString();

    orvx::JpegCutter cutter;
    std::vector<std::string> frames;
    auto collect = [&](const uint8_t* frame, size_t length) {
        frames.emplace_back(reinterpret_cast<const char*>(frame), length);
        return true;
    };
    size_t at = 0;
    size_t block = 0;
    while (at < stream.size()) {
        size_t length = blockSizes.empty() ? stream.size() : blockSizes[block++ % blockSizes.size()];
        if (length == 0) length = 1;
        length = std::min(length, stream.size() - at);
        cutter.Feed(reinterpret_cast<const uint8_t*>(stream.data() + at), length, collect);
        at += length;
    }
    if (frames != ReferenceCut(stream)) std::abort();
    if (cutter.BufferedBytes() > stream.size()) std::abort();
    return 0;
}
