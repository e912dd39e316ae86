// libFuzzer target: the JPEG cutter fed a random stream in random blocks must hand off exactly
// what a simple reference cutter finds in the whole stream at once: after each start marker the
// marker segments are stepped over by their lengths up to the start of scan, then the first end
// marker ends the picture; a marker or length that makes no sense falls back to the first end
// marker after the start marker. The recorder's frame header reader runs on every picture.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/jpeg_markers.h"
#include "wifi/jpeg_cutter.h"

namespace {

uint8_t At(const std::string& s, size_t i) {
    return static_cast<uint8_t>(s[i]);
}

bool IsMarker(const std::string& s, size_t p, uint8_t second) {
    return p + 1 < s.size() && At(s, p) == 0xFF && At(s, p + 1) == second;
}

// Where the search for the end marker of the picture starting at `start` begins; npos when the
// stream ends before the header does. Sets *endAt when an end marker stands where a segment was
// expected.
size_t ScanStart(const std::string& s, size_t start, size_t* endAt) {
    const size_t plain = start + 2;
    size_t at = start + 2;
    while (true) {
        while (at + 1 < s.size() && At(s, at) == 0xFF && At(s, at + 1) == 0xFF)
            ++at;
        if (at + 2 > s.size())
            return std::string::npos;
        if (At(s, at) != 0xFF)
            return plain;
        const uint8_t marker = At(s, at + 1);
        if (marker == 0xD9) {
            *endAt = at;
            return at;
        }
        if (marker == 0xDA)
            return at;
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
            (marker >= 0xD0 && marker <= 0xD7))
            return plain;
        if (at + 4 > s.size())
            return std::string::npos;
        const size_t length = size_t{At(s, at + 2)} << 8 | At(s, at + 3);
        if (length < 2)
            return plain;
        at += 2 + length;
    }
}

std::vector<std::string> ReferenceCut(const std::string& stream) {
    std::vector<std::string> frames;
    size_t from = 0;
    while (true) {
        size_t start = std::string::npos;
        for (size_t p = from; p + 1 < stream.size(); ++p) {
            if (IsMarker(stream, p, 0xD8)) {
                start = p;
                break;
            }
        }
        if (start == std::string::npos)
            return frames;
        size_t end = std::string::npos;
        const size_t scanFrom = ScanStart(stream, start, &end);
        if (scanFrom == std::string::npos)
            return frames;
        for (size_t p = scanFrom; end == std::string::npos && p + 1 < stream.size(); ++p) {
            if (IsMarker(stream, p, 0xD9))
                end = p;
        }
        if (end == std::string::npos)
            return frames;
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
    for (size_t i = 0; i < splitCount; ++i)
        blockSizes.push_back(input.ConsumeIntegralInRange<size_t>(0, 64));
    const std::string stream = input.ConsumeRemainingBytesAsString();

    orvx::JpegCutter cutter;
    std::vector<std::string> frames;
    auto collect = [&](const uint8_t* frame, size_t length) {
        frames.emplace_back(reinterpret_cast<const char*>(frame), length);
        // The recorder reads every picture's frame header; it must stay inside the picture.
        const auto size = orvx::ReadJpegFrameSize(frame, length);
        if (size && size->width <= 0)
            std::abort();
        return true;
    };
    size_t at = 0;
    size_t block = 0;
    while (at < stream.size()) {
        size_t length =
            blockSizes.empty() ? stream.size() : blockSizes[block++ % blockSizes.size()];
        if (length == 0)
            length = 1;
        length = std::min(length, stream.size() - at);
        cutter.Feed(reinterpret_cast<const uint8_t*>(stream.data() + at), length, collect);
        at += length;
    }
    if (frames != ReferenceCut(stream))
        std::abort();
    if (cutter.BufferedBytes() > stream.size())
        std::abort();
    return 0;
}
