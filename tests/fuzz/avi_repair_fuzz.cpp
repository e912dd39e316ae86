// libFuzzer target: checking and repairing a damaged recording. The input chooses a header (this
// recorder's provisional or final one, or raw bytes) and the bytes after it. The checker and
// the repair must never crash or read out of bounds; a repair that reports success must leave
// a file the checker calls consistent, holding as many frames as the repair recovered; and a
// second repair must find nothing to change.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media/avi_layout.h"
#include "media/avi_repair.h"

namespace {

// On /dev/shm when there is one: the repair syncs the file, which a disk makes slow.
std::string ScratchFile() {
    static const std::string path = [] {
        char shm[] = "/dev/shm/orvx-fuzz-avi-XXXXXX";
        char tmp[] = "/tmp/orvx-fuzz-avi-XXXXXX";
        const char* folder = ::mkdtemp(shm);
        if (folder == nullptr)
            folder = ::mkdtemp(tmp);
        if (folder == nullptr)
            std::abort();
        return std::string(folder) + "/recording.avi";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    orvx::avi::HeaderBytes header{};
    orvx::avi::StreamInfo stream;
    stream.width = input.ConsumeIntegral<int32_t>();
    stream.height = input.ConsumeIntegral<int32_t>();
    stream.fps = input.ConsumeFloatingPoint<double>();
    std::memcpy(stream.compressor, "MJPG", 4);
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            orvx::avi::BuildProvisionalHeader(stream, header);
            break;
        case 1: {
            const uint32_t frames = input.ConsumeIntegral<uint32_t>();
            const uint32_t riff = input.ConsumeIntegral<uint32_t>();
            const uint32_t movi = input.ConsumeIntegral<uint32_t>();
            orvx::avi::BuildFinalHeader(stream, frames, riff, movi, input.ConsumeBool(), header);
            break;
        }
        default: {
            const std::string raw = input.ConsumeBytesAsString(header.size());
            std::memcpy(header.data(), raw.data(), raw.size());
            break;
        }
    }
    // A few header bytes changed at chosen offsets.
    const int changes = input.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < changes; ++i) {
        const size_t at = input.ConsumeIntegralInRange<size_t>(0, header.size() - 1);
        header[at] = input.ConsumeIntegral<uint8_t>();
    }
    const std::string body = input.ConsumeRemainingBytesAsString();

    const std::string path = ScratchFile();
    std::string file(reinterpret_cast<const char*>(header.data()), header.size());
    file += body;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(file.data(), 1, file.size(), out) != file.size())
        std::abort();
    std::fclose(out);

    const orvx::AviCheck before = orvx::CheckAvi(path);
    const orvx::AviRepair repair = orvx::RepairAvi(path);
    const orvx::AviCheck after = orvx::CheckAvi(path);
    if (repair.ok) {
        if (!after.consistent || after.frames != repair.framesRecovered)
            std::abort();
        const orvx::AviRepair again = orvx::RepairAvi(path);
        if (!again.ok || !again.wasFinalised || again.framesRecovered != repair.framesRecovered)
            std::abort();
    }
    if (before.consistent && (!repair.ok || !repair.wasFinalised))
        std::abort();  // a consistent file is left as it is
    return 0;
}
