#include "capture/usb/usb_formats.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace orvx {
namespace {

struct Rate {
    int32_t numerator = 0;
    int32_t denominator = 1;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Size&) const = default;
};

// A capability's rate: the one it runs at and the highest its camera offers at that size.
struct RateChoice {
    Rate byDefault;
    Rate highest;
};

// Sizes offered for a camera whose sizes come as ranges or lists, in the order they are listed:
// the first one that fits becomes the camera's default, so a size every camera handles leads.
constexpr Size kCommonSizes[] = {{640, 480},  {1280, 720}, {1920, 1080}, {320, 240},   {800, 600},
                                 {1024, 768}, {1280, 960}, {2560, 1440}, {3840, 2160}, {160, 120}};
// Rates offered inside a rate range, 30 first (the usual default), then from the fastest down.
constexpr int32_t kUsualRates[] = {30, 60, 50, 25, 24, 20, 15, 10, 5};
// A range whose top lies beyond this says "anything" rather than a real rate.
constexpr int32_t kHighestPlausibleRate = 240;

int32_t FramesPerSecondOf(const Rate& rate) {
    return FramesPerSecond(rate.numerator, rate.denominator);
}

bool Faster(const Rate& a, const Rate& b) {
    return gst_util_fraction_compare(a.numerator, a.denominator, b.numerator, b.denominator) > 0;
}

Rate RateOf(const GValue* value) {
    return {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)};
}

// True when the field's value (a number, range or list) admits n.
bool Admits(const GValue* value, int32_t n) {
    if (G_VALUE_HOLDS_INT(value))
        return g_value_get_int(value) == n;
    GValue candidate = G_VALUE_INIT;
    g_value_init(&candidate, G_TYPE_INT);
    g_value_set_int(&candidate, n);
    const bool admits = gst_value_can_intersect(value, &candidate) &&
                        gst_value_intersect(nullptr, value, &candidate);
    g_value_unset(&candidate);
    return admits;
}

bool AdmitsRate(const GValue* value, int32_t fps) {
    GValue candidate = G_VALUE_INIT;
    g_value_init(&candidate, GST_TYPE_FRACTION);
    gst_value_set_fraction(&candidate, fps, 1);
    const bool admits = gst_value_intersect(nullptr, value, &candidate);
    g_value_unset(&candidate);
    return admits;
}

// The fixed numbers a field lists: itself, a list's numbers, a range's top.
std::vector<int32_t> NumbersOf(const GValue* value) {
    std::vector<int32_t> numbers;
    if (G_VALUE_HOLDS_INT(value)) {
        numbers.push_back(g_value_get_int(value));
    } else if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        numbers.push_back(gst_value_get_int_range_max(value));
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_INT(item))
                numbers.push_back(g_value_get_int(item));
        }
    }
    return numbers;
}

void AddSize(std::vector<Size>& sizes, Size size) {
    if (size.width > 0 && size.height > 0 &&
        std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
        sizes.push_back(size);
    }
}

// A fixed size as it stands. Ranges and lists: the pairs two lists of the same length give,
// then the common sizes inside them; when none of those fits, the largest size they allow.
std::vector<Size> SizesOf(const GstStructure* s) {
    std::vector<Size> sizes;
    const GValue* width = gst_structure_get_value(s, "width");
    const GValue* height = gst_structure_get_value(s, "height");
    if (width == nullptr || height == nullptr)
        return sizes;
    if (G_VALUE_HOLDS_INT(width) && G_VALUE_HOLDS_INT(height)) {
        AddSize(sizes, {g_value_get_int(width), g_value_get_int(height)});
        return sizes;
    }
    const std::vector<int32_t> widths = NumbersOf(width);
    const std::vector<int32_t> heights = NumbersOf(height);
    if (GST_VALUE_HOLDS_LIST(width) && GST_VALUE_HOLDS_LIST(height) &&
        widths.size() == heights.size()) {
        for (size_t i = 0; i < widths.size(); ++i)
            AddSize(sizes, {widths[i], heights[i]});
    }
    for (const Size& common : kCommonSizes) {
        if (Admits(width, common.width) && Admits(height, common.height))
            AddSize(sizes, common);
    }
    if (sizes.empty() && !widths.empty() && !heights.empty()) {
        AddSize(sizes, {*std::max_element(widths.begin(), widths.end()),
                        *std::max_element(heights.begin(), heights.end())});
    }
    return sizes;
}

// One choice for a fixed rate or a list (the first listed runs, the highest is the maximum);
// one per usual rate inside a range, each with the highest of them as maximum. No rate: 0.
std::vector<RateChoice> RatesOf(const GstStructure* s) {
    const GValue* value = gst_structure_get_value(s, "framerate");
    if (value == nullptr)
        return {RateChoice{}};
    if (GST_VALUE_HOLDS_FRACTION(value))
        return {{RateOf(value), RateOf(value)}};
    if (GST_VALUE_HOLDS_LIST(value) && gst_value_list_get_size(value) > 0) {
        RateChoice choice;
        choice.byDefault = choice.highest = RateOf(gst_value_list_get_value(value, 0));
        for (guint i = 1; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (GST_VALUE_HOLDS_FRACTION(item) && Faster(RateOf(item), choice.highest))
                choice.highest = RateOf(item);
        }
        return {choice};
    }
    if (!GST_VALUE_HOLDS_FRACTION_RANGE(value))
        return {RateChoice{}};
    std::vector<RateChoice> choices;
    Rate highest;
    for (int32_t fps : kUsualRates) {
        if (!AdmitsRate(value, fps))
            continue;
        choices.push_back({{fps, 1}, {}});
        if (Faster({fps, 1}, highest))
            highest = {fps, 1};
    }
    for (RateChoice& choice : choices)
        choice.highest = highest;
    if (choices.empty()) {
        const Rate top = RateOf(gst_value_get_fraction_range_max(value));
        const Rate bottom = RateOf(gst_value_get_fraction_range_min(value));
        const Rate only = FramesPerSecondOf(top) <= kHighestPlausibleRate ? top : bottom;
        choices.push_back({only, only});
    }
    return choices;
}

// The pixel formats a structure names: its one format, each of a list, or none.
std::vector<std::string> FormatsOf(const GstStructure* s) {
    const GValue* value = gst_structure_get_value(s, "format");
    if (value == nullptr)
        return {""};
    if (G_VALUE_HOLDS_STRING(value))
        return {g_value_get_string(value)};
    std::vector<std::string> names;
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (G_VALUE_HOLDS_STRING(item))
                names.emplace_back(g_value_get_string(item));
        }
    }
    return names;
}

int32_t BitsPerPixel(const GstStructure* s, int32_t width, int32_t height) {
    if (gst_structure_has_name(s, "image/jpeg"))
        return 24;
    const gchar* name = gst_structure_get_string(s, "format");
    if (!gst_structure_has_name(s, "video/x-raw") || name == nullptr)
        return 0;
    GstVideoInfo info;
    gst_video_info_init(&info);
    const GstVideoFormat format = gst_video_format_from_string(name);
    if (format == GST_VIDEO_FORMAT_UNKNOWN ||
        !gst_video_info_set_format(&info, format, static_cast<guint>(width),
                                   static_cast<guint>(height))) {
        return 0;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return static_cast<int32_t>(GST_VIDEO_INFO_SIZE(&info) * 8 / pixels);
}

uint32_t FourccOf(const gchar* name) {
    const GstVideoFormat format = gst_video_format_from_string(name);
    uint32_t fourcc = format == GST_VIDEO_FORMAT_UNKNOWN ? 0 : gst_video_format_to_fourcc(format);
    if (fourcc != 0)
        return fourcc;
    char code[4] = {' ', ' ', ' ', ' '};
    for (int i = 0; i < 4 && name[i] != '\0'; ++i)
        code[i] = name[i];
    return GST_MAKE_FOURCC(code[0], code[1], code[2], code[3]);
}

// One capability of structure s: the format, size and rate chosen, every other field fixed.
UsbCapability Capability(const GstStructure* s, const std::string& formatName, Size size,
                         const RateChoice& rate) {
    GstStructure* chosen = gst_structure_copy(s);
    if (!formatName.empty())
        gst_structure_set(chosen, "format", G_TYPE_STRING, formatName.c_str(), nullptr);
    gst_structure_set(chosen, "width", G_TYPE_INT, size.width, "height", G_TYPE_INT, size.height,
                      nullptr);
    if (rate.byDefault.numerator > 0) {
        gst_structure_set(chosen, "framerate", GST_TYPE_FRACTION, rate.byDefault.numerator,
                          rate.byDefault.denominator, nullptr);
    }
    UsbCapability capability;
    capability.format.subtype = SubtypeName(chosen);
    capability.format.width = size.width;
    capability.format.height = size.height;
    capability.format.bitCount = BitsPerPixel(chosen, size.width, size.height);
    capability.format.fps = FramesPerSecondOf(rate.byDefault);
    capability.format.maxFps = FramesPerSecondOf(rate.highest);
    capability.caps.reset(gst_caps_fixate(gst_caps_new_full(chosen, nullptr)));
    return capability;
}

}  // namespace

std::u16string SubtypeName(const GstStructure* structure) {
    if (gst_structure_has_name(structure, "image/jpeg"))
        return u"MJPG";
    const gchar* name = gst_structure_get_string(structure, "format");
    if (name == nullptr)
        name = "";
    if (g_strcmp0(name, "YUY2") == 0 || g_strcmp0(name, "YUYV") == 0)
        return u"YUY2";
    if (g_strcmp0(name, "YVYU") == 0)
        return u"YVYU";
    char text[32];
    std::snprintf(text, sizeof text, "UNKNOWN_0x%08x", *name != '\0' ? FourccOf(name) : 0u);
    return AnsiToWide(text);
}

int32_t FramesPerSecond(int32_t numerator, int32_t denominator) {
    if (numerator <= 0 || denominator <= 0)
        return 0;
    return numerator / denominator;
}

std::vector<UsbCapability> CapabilitiesFromCaps(const GstCaps* caps) {
    std::vector<UsbCapability> list;
    if (caps == nullptr || gst_caps_is_any(caps))
        return list;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const std::vector<Size> sizes = SizesOf(s);
        const std::vector<RateChoice> rates = RatesOf(s);
        for (const std::string& formatName : FormatsOf(s)) {
            for (const Size& size : sizes) {
                for (const RateChoice& rate : rates)
                    list.push_back(Capability(s, formatName, size, rate));
            }
        }
    }
    return list;
}

std::string PathFromProperties(const GstStructure* properties) {
    for (const char* key : {"device.path", "api.v4l2.path"}) {
        const gchar* value = gst_structure_get_string(properties, key);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

std::string DevicePathOf(GstDevice* device) {
    if (device == nullptr)
        return {};
    GstStructure* properties = gst_device_get_properties(device);
    if (properties == nullptr)
        return {};
    std::string path = PathFromProperties(properties);
    gst_structure_free(properties);
    return path;
}

}  // namespace orvx
