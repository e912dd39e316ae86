// The emulated cameras' descriptors. Values follow what common UVC cameras report: controls with
// uvcvideo's names and ranges typical of cheap sensors, sizes and rates from real descriptors.
#include "tools/v4l2cam/camera_models.h"

#include <linux/videodev2.h>

#include <algorithm>

namespace orvx::v4l2cam {
namespace {

// Builds the control list every model shares; entries are written in reading order and sorted
// afterwards.
std::vector<Control> UsualControls() {
    std::vector<Control> controls = {
        {V4L2_CID_BRIGHTNESS, "Brightness", ControlKind::Integer, -64, 64, 1, 0, {}, 0, 0, false},
        {V4L2_CID_CONTRAST, "Contrast", ControlKind::Integer, 0, 64, 1, 32, {}, 0, 0, false},
        {V4L2_CID_SATURATION, "Saturation", ControlKind::Integer, 0, 128, 1, 64, {}, 0, 0, false},
        {V4L2_CID_HUE, "Hue", ControlKind::Integer, -40, 40, 1, 0, {}, 0, 0, false},
        {V4L2_CID_AUTO_WHITE_BALANCE,
         "White Balance, Automatic",
         ControlKind::Boolean,
         0,
         1,
         1,
         1,
         {},
         0,
         0,
         false},
        {V4L2_CID_GAMMA, "Gamma", ControlKind::Integer, 72, 500, 1, 100, {}, 0, 0, false},
        {V4L2_CID_POWER_LINE_FREQUENCY,
         "Power Line Frequency",
         ControlKind::Menu,
         0,
         2,
         1,
         1,
         {"Disabled", "50 Hz", "60 Hz"},
         0,
         0,
         false},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE,
         "White Balance Temperature",
         ControlKind::Integer,
         2800,
         6500,
         1,
         4600,
         {},
         V4L2_CID_AUTO_WHITE_BALANCE,
         0,
         false},
        {V4L2_CID_SHARPNESS, "Sharpness", ControlKind::Integer, 0, 6, 1, 3, {}, 0, 0, false},
        {V4L2_CID_BACKLIGHT_COMPENSATION,
         "Backlight Compensation",
         ControlKind::Integer,
         0,
         2,
         1,
         1,
         {},
         0,
         0,
         false},
        // A menu with holes, as uvcvideo builds it from the camera's bitmap: 1 and 3 only.
        {V4L2_CID_EXPOSURE_AUTO,
         "Auto Exposure",
         ControlKind::Menu,
         0,
         3,
         1,
         3,
         {"", "Manual Mode", "", "Aperture Priority Mode"},
         0,
         0,
         false},
        {V4L2_CID_EXPOSURE_ABSOLUTE,
         "Exposure Time, Absolute",
         ControlKind::Integer,
         1,
         5000,
         1,
         157,
         {},
         V4L2_CID_EXPOSURE_AUTO,
         V4L2_EXPOSURE_MANUAL,
         false},
        // Listed by the camera, but every attempt to set it stalls (seen on microscopes).
        {V4L2_CID_ZOOM_ABSOLUTE,
         "Zoom, Absolute",
         ControlKind::Integer,
         0,
         10,
         1,
         0,
         {},
         0,
         0,
         true},
    };
    // Sorting keeps the ascending id order that NextControl's walk for the NEXT_CTRL flag depends
    // on, so an entry added anywhere above still lands in place.
    std::sort(controls.begin(), controls.end(),
              [](const Control& a, const Control& b) { return a.id < b.id; });
    return controls;
}

// Turns frame rates into intervals of 1/rate seconds, keeping the rates' order: {30, 25} gives
// 1/30 then 1/25, so the first (default) interval is the fastest only when rates are listed from
// the highest down.
DiscreteSize Size(uint32_t width, uint32_t height, std::vector<uint32_t> fps) {
    DiscreteSize size{width, height, {}};
    for (uint32_t rate : fps)
        size.intervals.push_back({1, rate});
    return size;
}

// One YUYV format with five sizes from largest to smallest, each offering 1/30 and 1/25 s.
CameraModel Yuyv480() {
    CameraModel model{"yuyv480", "USB2.0 PC CAMERA: USB2.0 PC CAM", {}, UsualControls()};
    PixelFormat yuyv{V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {}, std::nullopt};
    for (auto [w, h] :
         {std::pair{640u, 480u}, {352u, 288u}, {320u, 240u}, {176u, 144u}, {160u, 120u}}) {
        yuyv.sizes.push_back(Size(w, h, {30, 25}));
    }
    model.formats = {yuyv};
    return model;
}

// MJPG is listed first, so it is the format TryFormat falls back to for an unknown fourcc; YUYV
// has the same sizes at lower rates, 5 fps at 1920x1080.
CameraModel Hd1080() {
    CameraModel model{"hd1080", "HD USB Camera: HD USB Camera", {}, UsualControls()};
    PixelFormat mjpg{V4L2_PIX_FMT_MJPEG,
                     "Motion-JPEG",
                     {Size(1920, 1080, {30}), Size(1280, 720, {30}), Size(640, 480, {30})},
                     std::nullopt};
    PixelFormat yuyv{V4L2_PIX_FMT_YUYV,
                     "YUYV 4:2:2",
                     {Size(1920, 1080, {5}), Size(1280, 720, {10}), Size(640, 480, {30})},
                     std::nullopt};
    model.formats = {mjpg, yuyv};
    return model;
}

// An MJPG-only endoscope whose first (default) size is firstWidth x firstHeight.
CameraModel MjpgOnly(const char* name, uint32_t firstWidth, uint32_t firstHeight) {
    CameraModel model{name, "USB Endoscope: USB Endoscope", {}, UsualControls()};
    PixelFormat mjpg{V4L2_PIX_FMT_MJPEG, "Motion-JPEG", {}, std::nullopt};
    // The chosen size goes first and the loop skips it among the three standard ones: mjpg720
    // lists 1280x720, 1920x1080, 640x480 with no duplicate.
    mjpg.sizes.push_back(Size(firstWidth, firstHeight, {30}));
    for (auto [w, h] : {std::pair{1920u, 1080u}, {1280u, 720u}, {640u, 480u}}) {
        if (w != firstWidth || h != firstHeight)
            mjpg.sizes.push_back(Size(w, h, {30}));
    }
    model.formats = {mjpg};
    return model;
}

CameraModel Stepwise() {
    CameraModel model{"stepwise", "USB Microscope: USB Microscope", {}, UsualControls()};
    // Sizes start at 160x120 and move in steps of 16 wide and 8 high; intervals range from 1/30 s
    // to 1 s. YUYV and NV12 share the smaller 1280x720 ceiling.
    const SizeRange large{160, 1920, 16, 120, 1080, 8, {1, 30}, {1, 1}};
    const SizeRange small{160, 1280, 16, 120, 720, 8, {1, 30}, {1, 1}};
    model.formats = {
        {V4L2_PIX_FMT_MJPEG, "Motion-JPEG", {}, large},
        {V4L2_PIX_FMT_YUYV, "YUYV 4:2:2", {}, small},
        {V4L2_PIX_FMT_NV12, "Y/UV 4:2:0", {}, small},
    };
    return model;
}

}  // namespace

// Each call builds a new model; an unknown or empty name gives nothing.
std::optional<CameraModel> FindModel(const std::string& name) {
    if (name == "yuyv480")
        return Yuyv480();
    if (name == "hd1080")
        return Hd1080();
    if (name == "stepwise")
        return Stepwise();
    if (name == "mjpg1080")
        return MjpgOnly("mjpg1080", 1920, 1080);
    if (name == "mjpg720")
        return MjpgOnly("mjpg720", 1280, 720);
    return std::nullopt;
}

std::vector<std::string> ModelNames() {
    return {"yuyv480", "hd1080", "stepwise"};
}

// NV12 is a full luma plane plus a half-size chroma plane: 640x480 gives 307200 + 153600 = 460800
// bytes. Every other fourcc, MJPG included, gets two bytes per pixel, 614400 at 640x480.
uint32_t FrameBufferBytes(uint32_t fourcc, uint32_t width, uint32_t height) {
    if (fourcc == V4L2_PIX_FMT_NV12)
        return width * height * 3 / 2;
    return width * height * 2;
}

// NV12 reports the stride of its luma plane, one byte per pixel; MJPG and any other fourcc get 0.
uint32_t BytesPerLine(uint32_t fourcc, uint32_t width) {
    switch (fourcc) {
        case V4L2_PIX_FMT_YUYV:
            return width * 2;
        case V4L2_PIX_FMT_NV12:
            return width;
        default:
            return 0;
    }
}

}  // namespace orvx::v4l2cam
