// The emulated device's life, ownership of the stream, the ioctl dispatch and the small answers
// (capabilities, inputs, cropping) given as uvcvideo gives them.
#include "tools/v4l2cam/emulated_device.h"

#include "tools/v4l2cam/libc_calls.h"
#include "tools/v4l2cam/sysfs_tree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvx::v4l2cam {
namespace {

void CopyText(uint8_t* target, size_t size, const std::string& text) {
    std::memset(target, 0, size);
    // The zero fill plus copying at most size - 1 bytes keeps the field terminated: a 20-character
    // text in a 16-byte field keeps 15 characters.
    std::memcpy(target, text.data(), std::min(size - 1, text.size()));
}

std::string LockPath(const std::string& devicePath) {
    // The lock files live in this folder when the variable is set and not empty, otherwise in
    // /tmp.
    const char* folder = std::getenv("ORVX_V4L2CAM_STATE");
    std::string name = devicePath;
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    std::string base = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    // For uid 1000 and "/dev/video0" under /tmp this gives
    // "/tmp/orvx-v4l2cam-1000_dev_video0.lock"; the uid keeps users apart and the path keeps
    // cameras apart.
    return base + "/orvx-v4l2cam-" + std::to_string(getuid()) + name + ".lock";
}

}  // namespace

// Each byte is mixed in by xor then multiply, so equal pictures give equal digests; zero bytes
// give the starting value.
uint64_t PictureDigest(const uint8_t* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 3 s and 500 ns give 3000000500.
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

EmulatedDevice::EmulatedDevice(std::string path, CameraModel model, int minor, Faults faults)
    : path_(std::move(path)), model_(std::move(model)), minor_(minor), faults_(faults) {
    // The model must list at least one format; its first one, with the largest size of a range or
    // else the first discrete size and its first interval, is the starting format.
    const PixelFormat& first = model_.formats.front();
    if (first.range) {
        format_ = {first.fourcc, first.range->maxWidth, first.range->maxHeight,
                   first.range->minInterval};
    } else {
        const DiscreteSize& size = first.sizes.front();
        format_ = {first.fourcc, size.width, size.height, size.intervals.front()};
    }
    // Every control starts at its default; Play("replug") resets them the same way.
    for (const Control& control : model_.controls)
        controlValues_[control.id] = control.defaultValue;
}

EmulatedDevice::~EmulatedDevice() {
    std::unique_lock lock(lock_);
    // Streaming is stopped before the buffers are freed.
    StopStreaming(lock);
    FreeBuffers();
}

int EmulatedDevice::CheckOpen() const {
    std::lock_guard guard(lock_);
    if (unplugged_)
        return ENOENT;
    // ENOENT takes precedence over EACCES, as in Open of the button.
    return faults_.denied ? EACCES : 0;
}

void EmulatedDevice::Release(DeviceHandle* handle) {
    std::unique_lock lock(lock_);
    // Every closing file loses its event subscription, even when it does not own the stream.
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), handle),
                       subscribers_.end());
    // Only the owner's close stops streaming, frees the buffers and gives up ownership; other
    // files closing change nothing else.
    if (owner_ != handle)
        return;
    StopStreaming(lock);
    FreeBuffers();
    Dismiss(handle);
}

// Caller holds lock_. The first file to set a format, among other calls, owns the stream; the same
// file asking again succeeds.
bool EmulatedDevice::Acquire(DeviceHandle* handle) {
    if (owner_ == handle)
        return true;
    if (owner_ != nullptr)
        return false;
    // Another program streaming from the same emulated camera holds the lock file.
    const int fd = libc::Open(LockPath(path_).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // If the lock file cannot be opened, ownership is still granted with lockFd -1; if another
    // process holds the flock, this one gets EBUSY from the caller.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        libc::Close(fd);
        return false;
    }
    handle->lockFd = fd;
    owner_ = handle;
    return true;
}

void EmulatedDevice::Dismiss(DeviceHandle* handle) {
    if (owner_ != handle)
        return;
    if (handle->lockFd >= 0) {
        // The flock belongs to this descriptor alone, so closing it lets another process become
        // owner.
        libc::Close(handle->lockFd);  // releases the flock
        handle->lockFd = -1;
    }
    owner_ = nullptr;
}

bool EmulatedDevice::unplugged() const {
    std::lock_guard guard(lock_);
    return unplugged_;
}

void EmulatedDevice::Unplug() {
    // Caller holds lock_; Play calls it for "unplug".
    unplugged_ = true;
    if (streamEventFd_ >= 0) {
        // poll must wake: the descriptor stays readable and the poll wrapper reports the error.
        const uint64_t many = 1u << 20;
        [[maybe_unused]] const ssize_t n = write(streamEventFd_, &many, sizeof many);
    }
    // The listener runs while lock_ is still held.
    if (unplugListener_)
        unplugListener_();
    // Wakes any waiter on changed_ so it can see unplugged_ and return ENODEV.
    changed_.notify_all();
}

// True when the fault name is known and applied; false for an unknown name or for "replug" while
// still streaming.
bool EmulatedDevice::Play(const std::string& fault) {
    std::lock_guard guard(lock_);
    if (fault == "unplug") {
        Unplug();
    } else if (fault == "replug") {
        // The camera comes back; a program that still holds the old descriptor keeps ENODEV
        // from it only as long as it keeps streaming on it.
        if (streaming_)
            return false;
        unplugged_ = false;
        // A camera powers up with its own control values: what the program set is gone.
        for (const Control& control : model_.controls)
            controlValues_[control.id] = control.defaultValue;
    } else if (fault == "stall") {
        stalled_ = true;
    } else if (fault == "resume") {
        stalled_ = false;
        // -1 turns off the timed stall as well as the current one, and broken frames stop too.
        faults_.stallAfterSeconds = -1;
        faults_.brokenFrames = false;
    } else if (fault == "broken-frames") {
        faults_.brokenFrames = true;
    } else if (fault == "denied") {
        faults_.denied = true;
    } else if (fault == "allowed") {
        faults_.denied = false;
    } else {
        return false;
    }
    // Wakes every waiter on changed_ so a stalled or pulled state is seen at once.
    changed_.notify_all();
    return true;
}

std::vector<uint64_t> EmulatedDevice::Delivered() const {
    std::lock_guard guard(lock_);
    std::vector<uint64_t> digests;
    if (!streamRing_)
        return digests;
    // Frames the ring no longer holds (null from At) are skipped, so the result can be shorter
    // than delivered_.
    for (const uint64_t frame : delivered_) {
        const std::shared_ptr<const FramePicture> picture = streamRing_->At(frame);
        if (picture)
            digests.push_back(PictureDigest(picture->bytes.data(), picture->pictureBytes));
    }
    return digests;
}

int EmulatedDevice::QueryCap(v4l2_capability* cap) const {
    std::memset(cap, 0, sizeof *cap);
    CopyText(cap->driver, sizeof cap->driver, "uvcvideo");
    CopyText(cap->card, sizeof cap->card, model_.card);
    CopyText(cap->bus_info, sizeof cap->bus_info,
             "usb-0000:00:14.0-" + std::to_string(UsbPortOf(minor_)));
    cap->version = (6u << 16) | (1u << 8);
    cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_EXT_PIX_FORMAT;
    // capabilities is the device caps plus V4L2_CAP_DEVICE_CAPS, the flag that tells callers
    // device_caps is filled in.
    cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
}

int EmulatedDevice::EnumInput(v4l2_input* input) const {
    if (input->index != 0)
        return EINVAL;
    // The index is saved because the memset clears the whole structure.
    const uint32_t index = input->index;
    std::memset(input, 0, sizeof *input);
    input->index = index;
    CopyText(input->name, sizeof input->name, "Camera 1");
    input->type = V4L2_INPUT_TYPE_CAMERA;
    return 0;
}

// uvcvideo answers only the default and bounds targets, both the whole current frame.
int EmulatedDevice::Selection(v4l2_selection* selection) const {
    if (selection->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    switch (selection->target) {
        case V4L2_SEL_TGT_CROP_DEFAULT:
        case V4L2_SEL_TGT_CROP_BOUNDS:
        case V4L2_SEL_TGT_COMPOSE_DEFAULT:
        case V4L2_SEL_TGT_COMPOSE_BOUNDS:
            // A 1280x720 format gives {0, 0, 1280, 720}; the plain crop and compose targets fall
            // to EINVAL.
            selection->r = {0, 0, format_.width, format_.height};
            return 0;
        default:
            return EINVAL;
    }
}

int EmulatedDevice::CropCap(v4l2_cropcap* cropcap) const {
    if (cropcap->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return EINVAL;
    cropcap->bounds = {0, 0, format_.width, format_.height};
    cropcap->defrect = cropcap->bounds;
    cropcap->pixelaspect = {1, 1};
    return 0;
}

int EmulatedDevice::Ioctl(DeviceHandle* handle, unsigned long request, void* arg) {
    std::unique_lock lock(lock_);
    // Every ioctl waits here while a stream stop is in progress, then sees the state it left.
    changed_.wait(lock, [this] { return !stopping_; });
    // Once pulled every request fails with ENODEV, before its argument is checked.
    if (unplugged_)
        return ENODEV;
    // VIDIOC_LOG_STATUS takes no argument, so only it may pass null; it then reaches the default
    // ENOTTY.
    if (arg == nullptr && request != VIDIOC_LOG_STATUS)
        return EFAULT;
    switch (request) {
        case VIDIOC_QUERYCAP:
            return QueryCap(static_cast<v4l2_capability*>(arg));
        case VIDIOC_ENUMINPUT:
            return EnumInput(static_cast<v4l2_input*>(arg));
        case VIDIOC_G_INPUT:
            *static_cast<int*>(arg) = 0;
            return 0;
        case VIDIOC_S_INPUT:
            return *static_cast<int*>(arg) == 0 ? 0 : EINVAL;
        case VIDIOC_G_SELECTION:
            return Selection(static_cast<v4l2_selection*>(arg));
        case VIDIOC_CROPCAP:
            return CropCap(static_cast<v4l2_cropcap*>(arg));
        case VIDIOC_G_CROP:
            return EINVAL;  // the core asks the crop target, which uvcvideo does not know
        case VIDIOC_QUERYCTRL:
            return QueryControl(static_cast<v4l2_queryctrl*>(arg));
        case VIDIOC_QUERY_EXT_CTRL:
            return QueryExtControl(static_cast<v4l2_query_ext_ctrl*>(arg));
        case VIDIOC_QUERYMENU:
            return QueryMenu(static_cast<v4l2_querymenu*>(arg));
        case VIDIOC_G_CTRL:
            return GetControl(static_cast<v4l2_control*>(arg));
        case VIDIOC_S_CTRL:
            return SetControl(handle, static_cast<v4l2_control*>(arg));
        case VIDIOC_G_EXT_CTRLS:
        case VIDIOC_S_EXT_CTRLS:
        case VIDIOC_TRY_EXT_CTRLS:
            return ExtControls(handle, request, static_cast<v4l2_ext_controls*>(arg));
        case VIDIOC_ENUM_FMT:
            return EnumFormat(static_cast<v4l2_fmtdesc*>(arg));
        case VIDIOC_ENUM_FRAMESIZES:
            return EnumFrameSizes(static_cast<v4l2_frmsizeenum*>(arg));
        case VIDIOC_ENUM_FRAMEINTERVALS:
            return EnumFrameIntervals(static_cast<v4l2_frmivalenum*>(arg));
        case VIDIOC_G_FMT: {
            auto* format = static_cast<v4l2_format*>(arg);
            if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return EINVAL;
            FillFormat(format_, format);
            return 0;
        }
        case VIDIOC_TRY_FMT: {
            // The request is checked and adjusted in place, and chosen is dropped, so TRY_FMT
            // never changes the device.
            Format chosen;
            return TryFormat(static_cast<v4l2_format*>(arg), &chosen);
        }
        case VIDIOC_S_FMT: {
            auto* format = static_cast<v4l2_format*>(arg);
            Format chosen;
            // Order matters: a bad format fails before ownership is taken, and a set is refused
            // while buffers exist because they were sized for the old format.
            if (const int error = TryFormat(format, &chosen); error != 0)
                return error;
            if (!Acquire(handle))
                return EBUSY;
            if (!buffers_.empty())
                return EBUSY;
            // The frame interval is carried over from the current format through NearestInterval
            // rather than taken from the request.
            chosen.interval = NearestInterval(chosen, format_.interval);
            format_ = chosen;
            return 0;
        }
        case VIDIOC_G_PARM:
            return GetParm(static_cast<v4l2_streamparm*>(arg));
        case VIDIOC_S_PARM:
            return SetParm(handle, static_cast<v4l2_streamparm*>(arg));
        case VIDIOC_REQBUFS:
            return RequestBuffers(handle, static_cast<v4l2_requestbuffers*>(arg));
        case VIDIOC_CREATE_BUFS:
            return CreateBuffers(handle, static_cast<v4l2_create_buffers*>(arg));
        case VIDIOC_QUERYBUF:
            return QueryBuffer(static_cast<v4l2_buffer*>(arg));
        case VIDIOC_QBUF:
            return QueueBuffer(handle, static_cast<v4l2_buffer*>(arg));
        case VIDIOC_DQBUF:
            // DQBUF and STREAMOFF get the lock so they can wait on changed_ and release lock_
            // while they wait.
            return DequeueBuffer(handle, static_cast<v4l2_buffer*>(arg), lock);
        case VIDIOC_STREAMON:
            return StreamOn(handle, static_cast<const int*>(arg));
        case VIDIOC_STREAMOFF:
            return StreamOff(handle, static_cast<const int*>(arg), lock);
        case VIDIOC_SUBSCRIBE_EVENT:
            return Subscribe(handle, static_cast<const v4l2_event_subscription*>(arg));
        case VIDIOC_UNSUBSCRIBE_EVENT:
            // Every subscription and queued event of the file is dropped, whichever event the
            // request names.
            handle->subscribedControls.clear();
            handle->feedbackControls.clear();
            handle->events.clear();
            return 0;
        case VIDIOC_DQEVENT:
            return DequeueEvent(handle, static_cast<v4l2_event*>(arg));
        default:
            // EXPBUF included: its ENOTTY makes GStreamer map the buffers (MMAP).
            return ENOTTY;
    }
}

}  // namespace orvx::v4l2cam
