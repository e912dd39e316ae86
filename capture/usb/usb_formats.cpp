#include "capture/usb/usb_formats.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>

#include "capture/media/text.h"

namespace orvx {
namespace {

struct Rate {
    int32_t numerator = 0;
    int32_t denominator = 1;
};

bool Faster(const Rate& a, const Rate& b) {
    return gst_util_fraction_compare(a.numerator, a.denominator, b.numerator, b.denominator) > 0;
}

Rate RateOf(const GValue* value) {
    return {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)};
}

// The default rate (first listed; the top of a range) and the highest one.
void ReadRates(const GstStructure* s, Rate* byDefault, Rate* highest) {
    *byDefault = *highest = Rate{};
    const GValue* value = gst_structure_get_value(s, "framerate");
    if (value == nullptr)
        return;
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        *byDefault = *highest = RateOf(value);
    } else if (GST_VALUE_HOLDS_LIST(value) && gst_value_list_get_size(value) > 0) {
        *byDefault = *highest = RateOf(gst_value_list_get_value(value, 0));
        for (guint i = 1; i < gst_value_list_get_size(value); ++i) {
            const GValue* item = gst_value_list_get_value(value, i);
            if (GST_VALUE_HOLDS_FRACTION(item) && Faster(RateOf(item), *highest)) {
                *highest = RateOf(item);
            }
        }
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        *byDefault = *highest = RateOf(gst_value_get_fraction_range_max(value));
    }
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
        int32_t width = 0;
        int32_t height = 0;
        if (!gst_structure_get_int(s, "width", &width) ||
            !gst_structure_get_int(s, "height", &height) || width <= 0 || height <= 0) {
            continue;
        }
        Rate byDefault, highest;
        ReadRates(s, &byDefault, &highest);
        UsbCapability capability;
        capability.format.subtype = SubtypeName(s);
        capability.format.width = width;
        capability.format.height = height;
        capability.format.bitCount = BitsPerPixel(s, width, height);
        capability.format.fps = FramesPerSecond(byDefault.numerator, byDefault.denominator);
        capability.format.maxFps = FramesPerSecond(highest.numerator, highest.denominator);
        GstStructure* chosen = gst_structure_copy(s);
        if (byDefault.numerator > 0) {
            gst_structure_set(chosen, "framerate", GST_TYPE_FRACTION, byDefault.numerator,
                              byDefault.denominator, nullptr);
        }
        capability.caps.reset(gst_caps_new_full(chosen, nullptr));
        list.push_back(std::move(capability));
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
