// The camera's JSON replies and request arguments: pure functions, any thread, never throw.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/video_format.h"

namespace orvx {

// The reply cut at its first zero byte and parsed strictly (no comments; the root must be an
// object or an array). nullopt when it does not parse.
std::optional<Json::Value> ParseCameraReply(std::string_view reply);

// True when root is an object whose "support_resolutions" has at least one element (an array
// with elements, or an object with members).
bool HasResolutions(const Json::Value& root);

// What a getInfo reply says about the resolutions.
struct CameraResolutions {
    FormatMap formats;          // label "%s-%s-%dFPS" (stream type, element, fps) -> entry
    bool anyEntry = false;      // at least one entry made (also when a label repeated)
    bool currentFound = false;  // an element equals "resolution" byte for byte
    int32_t currentWidth = 0;   // its size, when currentFound
    int32_t currentHeight = 0;
};

// Reads the entries of a getInfo reply. A root that is not an object, a "support_resolutions"
// that is not an array, and elements that are arrays or objects make no entry. Texts read
// "" for a missing member or one of array/object type; numbers and booleans read as their text.
CameraResolutions ReadCameraResolutions(const Json::Value& root);

// The "result" member as an integer: 0 when missing, real numbers truncated toward zero,
// booleans 0/1. nullopt when the root is not an object or "result" is text, array, object or
// a number out of the 32-bit range: such a reply is no usable answer.
std::optional<int32_t> ReadReplyResult(const Json::Value& root);

// Member value conversions used above (exposed for tests).
std::string ReadText(const Json::Value& value);
int32_t ReadInteger(const Json::Value& value);

// Percent-encodes every byte except ASCII letters, digits and "-._~" (so '%', '&', '#', '?',
// '+', '=', space and control characters can never change the URL). Upper-case hex.
std::string PercentEncode(std::string_view text);

// "/?action=wifiSet&wifissid=" NAME "%&password=" PASSWORD, both percent-encoded, from UTF-8.
std::string WifiSetQuery(std::string_view name, std::string_view password);

// "/?action=setResolution&width_height=%dx%d".
std::string SetResolutionQuery(int32_t width, int32_t height);

inline constexpr char kGetInfoQuery[] = "/?action=getInfo";
inline constexpr char kStreamQuery[] = "/?action=stream";

}  // namespace orvx
