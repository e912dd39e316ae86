// Formats, frame sizes and frame intervals, answered as uvcvideo answers them: an unknown pixel
// format falls back to the first, a size to the nearest the camera has, an interval to the
// nearest the size allows.
#include <cerrno>
#include <cstring>

#include "tools/v4l2cam/emulated_device.h"

namespace orvx::v4l2cam {
namespace {

// A zero denominator counts as 0 seconds, so such an interval compares as the fastest.
double Seconds(Fraction f) {
    return f.denominator == 0 ? 0.0 : double(f.numerator) / double(f.denominator);
}

// Clamps to the range, then rounds to the nearest step from minimum, half up: minimum 160, step 16
// turns 170 into 160 + (10 + 8) / 16 * 16 = 176 and 167 into 160.
uint32_t RoundToStep(uint32_t value, uint32_t minimum, uint32_t maximum, uint32_t step) {
    if (value <= minimum)
        return minimum;
    if (value >= maximum)
        return maximum;
    const uint32_t steps = (value - minimum + step / 2) / step;
    return std::min(maximum, minimum + steps * step);
}

// True only for a value the range produces exactly: minimum 120, step 8 accepts 480 but not 484.
bool OnStep(uint32_t value, uint32_t minimum, uint32_t maximum, uint32_t step) {
    return value >= minimum && value <= maximum && (value - minimum) % step == 0;
}

}  // namespace

const PixelFormat* EmulatedDevice::FindFormat(uint32_t fourcc) const {
    for (const PixelFormat& format : model_.formats) {
        if (format.fourcc == fourcc)
            return &format;
    }
    return nullptr;
}

// Enumerates in model order; the index is saved across the memset so the reply keeps it, and only
// MJPG is flagged compressed.
int EmulatedDevice::EnumFormat(v4l2_fmtdesc* desc) const {
    if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= model_.formats.size())
        return EINVAL;
    const PixelFormat& format = model_.formats[desc->index];
    const uint32_t index = desc->index;
    std::memset(desc, 0, sizeof *desc);
    desc->index = index;
    desc->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    desc->flags = format.fourcc == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
    std::strncpy(reinterpret_cast<char*>(desc->description), format.description.c_str(),
                 sizeof desc->description - 1);
    desc->pixelformat = format.fourcc;
    return 0;
}

// A stepwise format answers only index 0, with its whole range; a discrete one answers each index
// below its size count. An unknown pixel format gives EINVAL.
int EmulatedDevice::EnumFrameSizes(v4l2_frmsizeenum* sizes) const {
    const PixelFormat* format = FindFormat(sizes->pixel_format);
    if (format == nullptr)
        return EINVAL;
    if (format->range) {
        if (sizes->index != 0)
            return EINVAL;
        const SizeRange& r = *format->range;
        sizes->type = V4L2_FRMSIZE_TYPE_STEPWISE;
        sizes->stepwise = {r.minWidth,  r.maxWidth,  r.stepWidth,
                           r.minHeight, r.maxHeight, r.stepHeight};
        return 0;
    }
    if (sizes->index >= format->sizes.size())
        return EINVAL;
    sizes->type = V4L2_FRMSIZE_TYPE_DISCRETE;
    sizes->discrete = {format->sizes[sizes->index].width, format->sizes[sizes->index].height};
    return 0;
}

// A stepwise format gives one continuous interval range for any width and height on its steps; a
// discrete one lists the intervals of the exact size asked, and a size it lacks gives EINVAL.
int EmulatedDevice::EnumFrameIntervals(v4l2_frmivalenum* intervals) const {
    const PixelFormat* format = FindFormat(intervals->pixel_format);
    if (format == nullptr)
        return EINVAL;
    if (format->range) {
        const SizeRange& r = *format->range;
        if (intervals->index != 0 ||
            !OnStep(intervals->width, r.minWidth, r.maxWidth, r.stepWidth) ||
            !OnStep(intervals->height, r.minHeight, r.maxHeight, r.stepHeight)) {
            return EINVAL;
        }
        intervals->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
        intervals->stepwise.min = {r.minInterval.numerator, r.minInterval.denominator};
        intervals->stepwise.max = {r.maxInterval.numerator, r.maxInterval.denominator};
        intervals->stepwise.step = {1, 1};
        return 0;
    }
    for (const DiscreteSize& size : format->sizes) {
        if (size.width != intervals->width || size.height != intervals->height)
            continue;
        if (intervals->index >= size.intervals.size())
            return EINVAL;
        const Fraction f = size.intervals[intervals->index];
        intervals->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        intervals->discrete = {f.numerator, f.denominator};
        return 0;
    }
    return EINVAL;
}

// A stepwise format clamps wanted into its range; a discrete size takes its listed interval
// nearest in seconds, the first winning ties. Intervals 1/30 and 1/25 with wanted 1/28: 0.0357 s
// lies 0.0024 from 1/30 and 0.0043 from 1/25, so 1/30. An unknown format or size returns wanted
// unchanged.
Fraction EmulatedDevice::NearestInterval(const Format& format, Fraction wanted) const {
    const PixelFormat* pixel = FindFormat(format.fourcc);
    if (pixel == nullptr)
        return wanted;
    if (pixel->range) {
        const SizeRange& r = *pixel->range;
        // A zero denominator gets the fastest interval.
        if (wanted.denominator == 0 || Seconds(wanted) < Seconds(r.minInterval))
            return r.minInterval;
        if (Seconds(wanted) > Seconds(r.maxInterval))
            return r.maxInterval;
        return wanted;
    }
    for (const DiscreteSize& size : pixel->sizes) {
        if (size.width != format.width || size.height != format.height)
            continue;
        Fraction best = size.intervals.front();
        for (const Fraction& f : size.intervals) {
            if (std::abs(Seconds(f) - Seconds(wanted)) < std::abs(Seconds(best) - Seconds(wanted)))
                best = f;
        }
        return best;
    }
    return wanted;
}

// Clearing the union zeroes every field not set here; stride and image size come from
// camera_models.cpp, so 640x480 YUYV gives 1280 bytes per line and 614400 bytes.
void EmulatedDevice::FillFormat(const Format& chosen, v4l2_format* format) const {
    std::memset(&format->fmt, 0, sizeof format->fmt);
    v4l2_pix_format& pix = format->fmt.pix;
    pix.width = chosen.width;
    pix.height = chosen.height;
    pix.pixelformat = chosen.fourcc;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = BytesPerLine(chosen.fourcc, chosen.width);
    pix.sizeimage = FrameBufferBytes(chosen.fourcc, chosen.width, chosen.height);
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    pix.priv = V4L2_PIX_FMT_PRIV_MAGIC;
}

// Never fails on pixel format or size: an unknown fourcc falls back to the model's first format
// and the size is rounded or matched to one the format has. The adjusted request is written back
// and the choice returned in result without becoming current.
int EmulatedDevice::TryFormat(v4l2_format* format, Format* result) const {
    if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    const v4l2_pix_format& wanted = format->fmt.pix;
    const PixelFormat* pixel = FindFormat(wanted.pixelformat);
    if (pixel == nullptr)
        pixel = &model_.formats.front();
    Format chosen{pixel->fourcc, 0, 0, {}};
    if (pixel->range) {
        const SizeRange& r = *pixel->range;
        chosen.width = RoundToStep(wanted.width, r.minWidth, r.maxWidth, r.stepWidth);
        chosen.height = RoundToStep(wanted.height, r.minHeight, r.maxHeight, r.stepHeight);
    } else {
        // uvcvideo's distance: the area the two rectangles do not share.
        uint64_t best = UINT64_MAX;
        for (const DiscreteSize& size : pixel->sizes) {
            const uint64_t shared =
                uint64_t(std::min(size.width, wanted.width)) * std::min(size.height, wanted.height);
            const uint64_t distance = uint64_t(size.width) * size.height +
                                      uint64_t(wanted.width) * wanted.height - 2 * shared;
            // Distance is both areas minus twice the shared one: asking 800x600 of yuyv480,
            // 640x480 gives 307200 + 480000 - 614400 = 172800, 352x288 gives 378624. The strict
            // comparison keeps the first of equal distances.
            if (distance < best) {
                best = distance;
                chosen.width = size.width;
                chosen.height = size.height;
            }
        }
    }
    // The current interval carries over to the new size, or its nearest listed one.
    chosen.interval = NearestInterval(chosen, format_.interval);
    FillFormat(chosen, format);
    *result = chosen;
    return 0;
}

// TIMEPERFRAME tells clients the interval can be changed through SetParm.
int EmulatedDevice::GetParm(v4l2_streamparm* parm) const {
    if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    std::memset(&parm->parm, 0, sizeof parm->parm);
    parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    parm->parm.capture.timeperframe = {format_.interval.numerator, format_.interval.denominator};
    return 0;
}

// Changes only the current format's interval, and only for a handle that can take ownership while
// no stream runs; the reply is the interval actually chosen.
int EmulatedDevice::SetParm(DeviceHandle* handle, v4l2_streamparm* parm) {
    if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    if (!Acquire(handle) || streaming_)
        return EBUSY;
    const v4l2_fract wanted = parm->parm.capture.timeperframe;
    format_.interval = NearestInterval(format_, {wanted.numerator, wanted.denominator});
    return GetParm(parm);
}

}  // namespace orvx::v4l2cam
