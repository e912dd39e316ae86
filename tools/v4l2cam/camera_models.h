// The cameras the emulator can play: their formats, sizes, frame intervals and controls, taken
// from what real USB cameras describe in their UVC descriptors.
//
//   yuyv480   a 640x480 YUYV-only endoscope (five sizes, 30 and 25 fps)
//   hd1080    a typical 1080p endoscope (MJPG up to 1920x1080 at 30 fps, YUYV at 5-30 fps)
//   stepwise  a camera with stepwise sizes and continuous intervals (MJPG, YUYV, NV12)
//   mjpg1080, mjpg720  MJPG-only endoscopes (1080p, 720p, 480p at 30 fps), 1080p or 720p by
//             default
//
// Plain data, no state: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvx::v4l2cam {

struct Fraction {
    uint32_t numerator = 0;
    uint32_t denominator = 1;
};

// One size of a pixel format with its frame intervals (seconds per frame).
struct DiscreteSize {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Fraction> intervals;  // fastest first; the first is the default
};

// Sizes and intervals as ranges (a stepwise camera).
struct SizeRange {
    uint32_t minWidth = 0, maxWidth = 0, stepWidth = 1;
    uint32_t minHeight = 0, maxHeight = 0, stepHeight = 1;
    Fraction minInterval;  // fastest
    Fraction maxInterval;  // slowest
};

struct PixelFormat {
    uint32_t fourcc = 0;  // V4L2_PIX_FMT_*
    std::string description;
    std::vector<DiscreteSize> sizes;  // empty when range is set
    std::optional<SizeRange> range;
};

enum class ControlKind { Integer, Boolean, Menu };

struct Control {
    uint32_t id = 0;  // V4L2_CID_*
    std::string name;
    ControlKind kind = ControlKind::Integer;
    int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    std::vector<std::string> menu;  // by index; an empty name is an index the camera skips
    uint32_t masterId = 0;          // inactive while this control is automatic
    int32_t masterManualValue = 0;  // the master's value that means "manual"
    bool refusesSet = false;        // listed, but the camera stalls every SET_CUR
};

struct CameraModel {
    std::string name;  // "hd1080"
    std::string card;  // what QUERYCAP reports as the card
    std::vector<PixelFormat> formats;
    std::vector<Control> controls;  // in id order
};

// The model called name, or nothing.
std::optional<CameraModel> FindModel(const std::string& name);

// The names FindModel knows, for messages.
std::vector<std::string> ModelNames();

// The bytes one frame of fourcc at width x height may take (the buffer size the camera asks
// for): twice the pixels for YUYV and MJPG, one and a half for NV12.
uint32_t FrameBufferBytes(uint32_t fourcc, uint32_t width, uint32_t height);

// The bytes per line of a raw format (0 for MJPG).
uint32_t BytesPerLine(uint32_t fourcc, uint32_t width);

}  // namespace orvx::v4l2cam
