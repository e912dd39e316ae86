/*
 * Turns raw camera replies into JSON and typed values, and builds the query strings for the
 * camera's control actions. ParseCameraReply yields the root that HasResolutions, ReadReplyResult
 * and ReadCameraResolutions then examine. Those three accept any root shape and report nothing for
 * unexpected types. ReadText and ToInteger are the shared member conversions beneath them, and
 * PercentEncode escapes the user text placed into WifiSetQuery.
 */
#include "wifi/camera_replies.h"

#include <json/reader.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "base/text.h"

namespace orvx {

std::optional<Json::Value> ParseCameraReply(std::string_view reply) {
    // Anything after the first zero byte is ignored, so a reply padded with zeros still parses.
    const size_t zero = reply.find('\0');
    if (zero != std::string_view::npos)
        reply = reply.substr(0, zero);
    Json::Value root;
    try {
        // The camera's replies are read with the strict rules of the old reader (comments
        // refused, root object or array), which jsoncpp marks deprecated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::Reader reader(Json::Features::strictMode());
#pragma GCC diagnostic pop
        // The final false drops comments instead of collecting them.
        if (!reader.parse(reply.data(), reply.data() + reply.size(), root, false)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return root;
}

bool HasResolutions(const Json::Value& root) {
    if (!root.isObject())
        return false;
    const Json::Value& list = root["support_resolutions"];
    // An empty array or object counts as no resolutions.
    return (list.isArray() || list.isObject()) && !list.empty();
}

// Scalars become their text; null, arrays and objects become empty, which callers treat as absent.
std::string ReadText(const Json::Value& value) {
    switch (value.type()) {
        case Json::stringValue:
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
        case Json::booleanValue:
            return value.asString();
        default:
            return {};
    }
}

namespace {

std::optional<int32_t> ToInteger(const Json::Value& value) {
    constexpr double kLowest = std::numeric_limits<int32_t>::min();
    constexpr double kHighest = std::numeric_limits<int32_t>::max();
    switch (value.type()) {
        case Json::nullValue:
            // A missing member reads as null, so it counts as 0.
            return 0;
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue: {
            // Truncates toward zero before the range check: 3.9 gives 3, -2.7 gives -2, and 3e9
            // lies above the int32 maximum and yields nullopt. The negated test also rejects any
            // value for which neither comparison holds.
            const double number = std::trunc(value.asDouble());
            if (!(number >= kLowest && number <= kHighest))
                return std::nullopt;
            return static_cast<int32_t>(number);
        }
        default:
            return std::nullopt;
    }
}

std::u16string Wide(const Json::Value& root, const char* member) {
    return AnsiToWide(ReadText(root[member]));
}

}  // namespace

int32_t ReadInteger(const Json::Value& value) {
    return ToInteger(value).value_or(0);
}

std::optional<int32_t> ReadReplyResult(const Json::Value& root) {
    if (!root.isObject())
        return std::nullopt;
    return ToInteger(root["result"]);
}

CameraResolutions ReadCameraResolutions(const Json::Value& root) {
    CameraResolutions out;
    if (!root.isObject())
        return out;
    const Json::Value& list = root["support_resolutions"];
    if (!list.isArray())
        return out;
    // Each element is read as text; empty texts, arrays and objects are skipped without making an
    // entry.
    for (Json::ArrayIndex index = 0; index < list.size(); ++index) {
        const std::string element = ReadText(list[index]);
        if (element.empty())
            continue;
        VideoFormat entry;
        // Reads width and height from text such as "1280x720".
        std::sscanf(element.c_str(), "%dx%d", &entry.width, &entry.height);
        // Compares the element text with "resolution" byte for byte; when several elements match,
        // the last one sets the current size.
        if (element == ReadText(root["resolution"])) {
            entry.isCurrent = true;
            out.currentFound = true;
            out.currentWidth = entry.width;
            out.currentHeight = entry.height;
        }
        // These fields come from the root, so every entry carries the same name, rate, type, WiFi
        // settings and version.
        entry.deviceName = Wide(root, "device_name");
        entry.fps = ReadInteger(root["fps"]);
        entry.subtype = Wide(root, "stream_type");
        entry.wifiName = Wide(root, "wifissid");
        entry.wifiPassword = Wide(root, "password");
        entry.version = Wide(root, "version");
        // Example: stream_type mjpeg, element 1280x720 and fps 30 give "mjpeg-1280x720-30FPS".
        // emplace keeps the first entry when two elements produce the same label.
        const std::string label =
            ReadText(root["stream_type"]) + "-" + element + "-" + std::to_string(entry.fps) + "FPS";
        // A label that would not fit the window's 260-unit text buffers is cut like a path.
        out.formats.emplace(CutToPathLimit(AnsiToWide(label)), std::move(entry));
        out.anyEntry = true;
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Reserves the worst case of three output bytes per input byte.
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            // Writes the high nibble, then the low one: a space (0x20) becomes %20.
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string WifiSetQuery(std::string_view name, std::string_view password) {
    return "/?action=wifiSet&wifissid=" + PercentEncode(name) +
           "%&password=" + PercentEncode(password);
}

std::string SetResolutionQuery(int32_t width, int32_t height) {
    // Two 32-bit integers need at most 11 characters each, so 32 bytes hold both, the x and the
    // terminator.
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    return std::string("/?action=setResolution&width_height=") + size;
}

}  // namespace orvx
