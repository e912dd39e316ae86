// libFuzzer target: any reply body, parsed and read as camera information and as a result,
// must neither crash nor throw.
#include <cstdint>
#include <string_view>

#include "wifi/camera_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const auto root = orvx::ParseCameraReply(reply);
    if (!root)
        return 0;
    orvx::HasResolutions(*root);
    const orvx::CameraResolutions read = orvx::ReadCameraResolutions(*root);
    if (read.formats.empty() == read.anyEntry)
        __builtin_trap();
    orvx::ReadReplyResult(*root);
    return 0;
}
