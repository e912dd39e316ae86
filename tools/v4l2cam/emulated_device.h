// One emulated V4L2 capture device: the state a uvcvideo node keeps (format, interval,
// controls, the buffer queue, who may stream) and the answers the driver gives to each ioctl.
//
// Open handles share the device. Like uvcvideo, the first handle that sets the format, asks for
// buffers or starts streaming owns the stream until it frees its buffers or closes; any other
// handle then gets EBUSY for those calls, also across processes: ownership is an exclusive
// flock on a lock file per node (in $ORVX_V4L2CAM_STATE, else /tmp), so a second program using
// the same emulated camera finds it busy as with a real one.
//
// Controls keep their values per device; the brightness control lifts the luma of the raw
// (YUYV, NV12) pictures delivered after it changed, so a change shows on the live picture at
// once (MJPG pictures are sent as encoded).
//
// Frames come from a producer thread ("v4l2cam-frames") while streaming: at each frame time it
// fills the oldest queued buffer, stamps it (CLOCK_MONOTONIC, sequence number) and makes the
// owner's eventfd readable; a frame with no queued buffer is dropped (its sequence number is
// used up, as the driver does).
//
// Thread safety: every member function may be called from any thread; one private mutex per
// device guards its state and is never held while calling into the application.
#pragma once

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/v4l2cam/camera_models.h"
#include "tools/v4l2cam/frame_ring.h"

namespace orvx::v4l2cam {

// Faults the device plays (camera_faults.cpp parses their text form).
struct Faults {
    double unplugAfterSeconds = -1;  // < 0: never; counted from the first STREAMON
    double stallAfterSeconds = -1;   // < 0: never; no frame after this long of streaming
    bool denied = false;             // open fails with EACCES
    bool brokenFrames = false;       // every 7th frame is broken, in turn three ways
};

class EmulatedDevice;

// One open file of the device (shared by dup'ed descriptors).
struct DeviceHandle {
    std::shared_ptr<EmulatedDevice> device;
    int eventFd = -1;  // the descriptor's real file: poll waits on it
    int lockFd = -1;   // the lock file while this handle owns the stream
    bool nonBlocking = false;
    std::vector<uint32_t> subscribedControls;  // control event subscriptions
    std::vector<uint32_t> feedbackControls;    // ... of those, the ones with ALLOW_FEEDBACK
    std::deque<v4l2_event> events;             // control events not yet dequeued
    uint32_t eventSequence = 0;
};

class EmulatedDevice : public std::enable_shared_from_this<EmulatedDevice> {
public:
    EmulatedDevice(std::string path, CameraModel model, int minor, Faults faults);
    ~EmulatedDevice();
    EmulatedDevice(const EmulatedDevice&) = delete;
    EmulatedDevice& operator=(const EmulatedDevice&) = delete;

    const std::string& path() const { return path_; }
    const CameraModel& model() const { return model_; }
    int minor() const { return minor_; }

    // 0, or the errno open gives (EACCES when denied, ENOENT once unplugged).
    int CheckOpen() const;
    // The handle is closed: its stream stops and its ownership ends.
    void Release(DeviceHandle* handle);

    // Answers one ioctl for handle: 0 or the errno. arg points at the request's structure.
    int Ioctl(DeviceHandle* handle, unsigned long request, void* arg);

    // The buffer memory for a mapping at offset of length bytes: a descriptor to map (owned by
    // the device until its buffers are freed) or -1 with errno set (EINVAL, ENODEV).
    int MappingFile(uint64_t offset, size_t length);

    bool unplugged() const;
    // Called (with the device's lock held: it must not call back) when the camera is pulled.
    // Set once, before the device is used.
    void SetUnplugListener(std::function<void()> listener) {
        unplugListener_ = std::move(listener);
    }
    // Plays a fault now: "unplug", "replug" (once nothing streams from it), "stall", "resume",
    // "broken-frames", "denied", "allowed". False for an unknown word or a replug while the
    // old stream still runs.
    bool Play(const std::string& fault);
    // Digests (FNV-1a 64, MJPG up to the end marker) of the frames delivered since the last
    // STREAMON, in order (the last 100000 at most), as made (before a brightness lift).
    std::vector<uint64_t> Delivered() const;

private:
    struct Buffer {
        uint32_t index = 0;
        uint32_t length = 0;
        int memoryFd = -1;
        uint8_t* memory = nullptr;  // the device's own mapping
        bool queued = false;
        bool done = false;
        uint64_t frameNumber = 0;  // the ring's picture it holds
        bool broken = false;
        v4l2_buffer state{};  // bytesused, flags, timestamp, sequence of the last fill
    };
    struct Format {
        uint32_t fourcc = 0, width = 0, height = 0;
        Fraction interval;
    };

    // emulated_device.cpp
    int QueryCap(v4l2_capability* cap) const;
    int EnumInput(v4l2_input* input) const;
    int Selection(v4l2_selection* selection) const;
    int CropCap(v4l2_cropcap* cropcap) const;
    bool Acquire(DeviceHandle* handle);  // lock held
    bool Owns(const DeviceHandle* handle) const { return owner_ == handle; }
    void Dismiss(DeviceHandle* handle);  // lock held

    // device_formats.cpp (lock held)
    int EnumFormat(v4l2_fmtdesc* desc) const;
    int EnumFrameSizes(v4l2_frmsizeenum* sizes) const;
    int EnumFrameIntervals(v4l2_frmivalenum* intervals) const;
    int TryFormat(v4l2_format* format, Format* result) const;
    void FillFormat(const Format& chosen, v4l2_format* format) const;
    int GetParm(v4l2_streamparm* parm) const;
    int SetParm(DeviceHandle* handle, v4l2_streamparm* parm);
    Fraction NearestInterval(const Format& format, Fraction wanted) const;
    const PixelFormat* FindFormat(uint32_t fourcc) const;

    // device_controls.cpp (lock held)
    const Control* FindControl(uint32_t id) const;
    const Control* NextControl(uint32_t id) const;
    bool Inactive(const Control& control) const;
    // True when control's automatic partner rules it for a set of request.
    bool RuledInRequest(const Control& control, const v4l2_ext_controls& request) const;
    int QueryControl(v4l2_queryctrl* query) const;
    int QueryExtControl(v4l2_query_ext_ctrl* query) const;
    int QueryMenu(v4l2_querymenu* menu) const;
    int GetControl(v4l2_control* control) const;
    int SetControl(DeviceHandle* handle, v4l2_control* control);
    int ExtControls(DeviceHandle* handle, unsigned long request, v4l2_ext_controls* controls);
    // Stores value as id's current value and queues the control events uvcvideo sends: a value
    // change to the other subscribers (and the setter with ALLOW_FEEDBACK), a flag change of
    // each control id rules to all of its subscribers.
    void ChangeControl(DeviceHandle* setter, const Control& control, int32_t value);
    void QueueEvent(DeviceHandle* handle, const Control& control, uint32_t changes);
    int DequeueEvent(DeviceHandle* handle, v4l2_event* event);
    int CheckValue(const Control& control, int32_t* value) const;
    int Subscribe(DeviceHandle* handle, const v4l2_event_subscription* subscription);

    // device_streaming.cpp
    int RequestBuffers(DeviceHandle* handle, v4l2_requestbuffers* request);
    int CreateBuffers(DeviceHandle* handle, v4l2_create_buffers* create);
    int QueryBuffer(v4l2_buffer* buffer) const;
    int QueueBuffer(DeviceHandle* handle, v4l2_buffer* buffer);
    int DequeueBuffer(DeviceHandle* handle, v4l2_buffer* buffer,
                      std::unique_lock<std::mutex>& lock);
    int StreamOn(DeviceHandle* handle, const int* type);
    int StreamOff(DeviceHandle* handle, const int* type, std::unique_lock<std::mutex>& lock);
    bool AddBuffers(uint32_t count, uint32_t bytes);
    void FreeBuffers();
    void StopStreaming(std::unique_lock<std::mutex>& lock);
    void ProduceFrames();
    std::shared_ptr<const FrameRing> RingFor(const Format& format);
    void DeliverFrame(const FrameRing& ring, uint64_t sequence, std::unique_lock<std::mutex>& lock);
    void FillBufferState(const Buffer& buffer, v4l2_buffer* out) const;
    void Unplug();  // lock held

    const std::string path_;
    const CameraModel model_;
    const int minor_;
    std::function<void()> unplugListener_;

    mutable std::mutex lock_;
    std::condition_variable changed_;  // a buffer is done, streaming stopped, a fault played
    Faults faults_;
    Format format_;
    std::map<uint32_t, int32_t> controlValues_;
    std::vector<DeviceHandle*> subscribers_;  // handles with control event subscriptions
    DeviceHandle* owner_ = nullptr;
    std::vector<Buffer> buffers_;
    std::deque<uint32_t> queued_;  // buffer indexes in the order they were queued
    std::deque<uint32_t> done_;
    bool streaming_ = false;
    bool stalled_ = false;
    bool unplugged_ = false;
    int streamEventFd_ = -1;  // the owner's eventfd while streaming
    std::thread producer_;
    // STREAMOFF (or a close) is waiting for the producer, with the lock let go: the driver's
    // other calls wait for it, as the kernel's queue lock makes them.
    bool stopping_ = false;
    uint64_t firstStreamOnNs_ = 0;
    std::map<std::string, std::shared_ptr<const FrameRing>> rings_;  // by format and size
    std::shared_ptr<const FrameRing> streamRing_;  // the pictures of the running stream
    std::deque<uint64_t> delivered_;               // their frame numbers, as dequeued
    // Frames of the running stream: made, and lost because no buffer was queued, and the CPU
    // the emulator spent on them (told on standard error at its end when ORVX_V4L2CAM_REPORT
    // is set).
    uint64_t framesMade_ = 0;
    uint64_t framesLost_ = 0;
    uint64_t producerCpuNs_ = 0;  // CPU time of the stream's producer thread
};

// The timestamp flags uvcvideo sets on every dequeued buffer.
inline constexpr uint32_t kTimestampFlags =
    V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;

uint64_t PictureDigest(const uint8_t* data, size_t size);
uint64_t MonotonicNs();

}  // namespace orvx::v4l2cam
