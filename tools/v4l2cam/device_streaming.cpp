// Buffers and streaming, as videobuf2 and uvcvideo handle them: MMAP buffers only (EXPBUF is
// not offered), buffers freed while mapped stay valid in the mapping program ("orphaned"),
// DQBUF waits unless the descriptor is non-blocking, STREAMOFF returns every buffer.
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/v4l2cam/emulated_device.h"
#include "tools/v4l2cam/libc_calls.h"

namespace orvx::v4l2cam {
namespace {

constexpr uint32_t kMaxBuffers = 32;  // uvcvideo's limit
// Mapping offsets are cookies; a wide stride keeps each buffer's apart.
constexpr uint64_t kOffsetStride = uint64_t{1} << 28;
// Picture count given to each new FrameRing.
constexpr size_t kRingPictures = 8;
// Bound on the frame numbers kept in delivered_; the oldest is dropped past it.
constexpr size_t kMaxDelivered = 100000;
// REQBUFS and CREATE_BUFS fill these in before any check, so even a failing reply reports them.
constexpr uint32_t kBufferCaps = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS;

bool IsCapture(uint32_t type) {
    return type == V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

// Reads until a read returns nothing or fails, clearing whatever count the eventfd held.
void DrainEventFd(int fd) {
    uint64_t count = 0;
    while (libc::Read(fd, &count, sizeof count) > 0) {
    }
}

}  // namespace

// Appends count buffers after the existing ones, each backed by its own memfd sized to whole pages
// and mapped here so the producer can write it; length keeps the unrounded byte count. On failure
// the buffers already added stay in buffers_, and RequestBuffers then frees them all.
bool EmulatedDevice::AddBuffers(uint32_t count, uint32_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages: 100000 bytes with 4096-byte pages gives 102400.
    const size_t length = (bytes + page - 1) / page * page;
    for (uint32_t i = 0; i < count; ++i) {
        Buffer buffer;
        buffer.index = uint32_t(buffers_.size());
        buffer.length = bytes;
        buffer.memoryFd = memfd_create("v4l2cam-buffer", MFD_CLOEXEC);
        if (buffer.memoryFd < 0 || ftruncate(buffer.memoryFd, off_t(length)) != 0) {
            if (buffer.memoryFd >= 0)
                libc::Close(buffer.memoryFd);
            return false;
        }
        void* memory =
            libc::Mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, buffer.memoryFd, 0);
        if (memory == MAP_FAILED) {
            libc::Close(buffer.memoryFd);
            return false;
        }
        buffer.memory = static_cast<uint8_t*>(memory);
        buffers_.push_back(buffer);
    }
    return true;
}

// Unmaps the emulator's own mapping with the same page rounding and closes each memfd; a client's
// own mapping keeps the memory alive, which is what lets buffers be orphaned.
void EmulatedDevice::FreeBuffers() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (Buffer& buffer : buffers_) {
        libc::Munmap(buffer.memory, (buffer.length + page - 1) / page * page);
        libc::Close(buffer.memoryFd);
    }
    buffers_.clear();
    queued_.clear();
    done_.clear();
}

// Turns a client's mmap offset into the buffer's memfd: the offset must be an exact multiple of
// the stride (536870912 is buffer 2) and the length may exceed the buffer by at most one page. The
// descriptor stays owned by the device; takes lock_ itself.
int EmulatedDevice::MappingFile(uint64_t offset, size_t length) {
    std::lock_guard guard(lock_);
    if (unplugged_) {
        errno = ENODEV;
        return -1;
    }
    const uint64_t index = offset / kOffsetStride;
    if (offset % kOffsetStride != 0 || index >= buffers_.size() ||
        length > buffers_[index].length + size_t(sysconf(_SC_PAGESIZE))) {
        errno = EINVAL;
        return -1;
    }
    return buffers_[index].memoryFd;
}

// Replaces all buffers: the handle must become owner and no stream may run. Old buffers are freed
// first; count 0 frees them and gives up ownership, any other count is cut to 32 and sized for the
// current format, and ENOMEM leaves none.
int EmulatedDevice::RequestBuffers(DeviceHandle* handle, v4l2_requestbuffers* request) {
    request->capabilities = kBufferCaps;
    if (!IsCapture(request->type) || request->memory != V4L2_MEMORY_MMAP)
        return EINVAL;
    if (!Acquire(handle) || streaming_)
        return EBUSY;
    FreeBuffers();
    if (request->count == 0) {
        Dismiss(handle);
        return 0;
    }
    request->count = std::min(request->count, kMaxBuffers);
    const uint32_t bytes = FrameBufferBytes(format_.fourcc, format_.width, format_.height);
    if (!AddBuffers(request->count, bytes)) {
        FreeBuffers();
        return ENOMEM;
    }
    return 0;
}

// Adds buffers without touching existing ones, so it may run while streaming; index reports where
// the new ones start, and count 0 only reports it. The caller's sizeimage must hold a frame of the
// current format and becomes the new buffers' size; the count is cut to the space left under 32,
// ENOBUFS when there is none.
int EmulatedDevice::CreateBuffers(DeviceHandle* handle, v4l2_create_buffers* create) {
    create->capabilities = kBufferCaps;
    if (!IsCapture(create->format.type) || create->memory != V4L2_MEMORY_MMAP)
        return EINVAL;
    create->index = uint32_t(buffers_.size());
    if (create->count == 0)
        return 0;
    if (!Acquire(handle))
        return EBUSY;
    const uint32_t needed = FrameBufferBytes(format_.fourcc, format_.width, format_.height);
    if (create->format.fmt.pix.sizeimage < needed)
        return EINVAL;
    create->count = std::min<uint32_t>(create->count, kMaxBuffers - uint32_t(buffers_.size()));
    if (create->count == 0)
        return ENOBUFS;
    if (!AddBuffers(create->count, create->format.fmt.pix.sizeimage))
        return ENOMEM;
    return 0;
}

// Starts from the buffer's last delivered state (bytes used, sequence, timestamp, error flag),
// then overwrites the fixed fields; QUEUED and DONE come from the buffer's booleans, never from
// the stored flags.
void EmulatedDevice::FillBufferState(const Buffer& buffer, v4l2_buffer* out) const {
    *out = buffer.state;
    out->index = buffer.index;
    out->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    out->memory = V4L2_MEMORY_MMAP;
    out->field = V4L2_FIELD_NONE;
    out->m.offset = uint32_t(buffer.index * kOffsetStride);
    out->length = buffer.length;
    out->flags = (buffer.state.flags & ~(V4L2_BUF_FLAG_QUEUED | V4L2_BUF_FLAG_DONE)) |
                 kTimestampFlags | (buffer.queued ? V4L2_BUF_FLAG_QUEUED : 0) |
                 (buffer.done ? V4L2_BUF_FLAG_DONE : 0);
}

int EmulatedDevice::QueryBuffer(v4l2_buffer* buffer) const {
    if (!IsCapture(buffer->type) || buffer->index >= buffers_.size())
        return EINVAL;
    FillBufferState(buffers_[buffer->index], buffer);
    return 0;
}

// Only the owner may queue; a buffer already queued or waiting to be dequeued gives EINVAL. The
// producer fills queued buffers in the order they were queued.
int EmulatedDevice::QueueBuffer(DeviceHandle* handle, v4l2_buffer* buffer) {
    if (!Owns(handle))
        return EBUSY;
    if (!IsCapture(buffer->type) || buffer->memory != V4L2_MEMORY_MMAP ||
        buffer->index >= buffers_.size()) {
        return EINVAL;
    }
    Buffer& queued = buffers_[buffer->index];
    if (queued.queued || queued.done)
        return EINVAL;
    queued.queued = true;
    queued_.push_back(queued.index);
    FillBufferState(queued, buffer);
    return 0;
}

// Waits on changed_ with the caller's lock until a filled buffer exists; a stopped stream gives
// EINVAL, an unplug ENODEV, and a non-blocking handle EAGAIN at once. Buffers come back in the
// order they were filled.
int EmulatedDevice::DequeueBuffer(DeviceHandle* handle, v4l2_buffer* buffer,
                                  std::unique_lock<std::mutex>& lock) {
    if (!Owns(handle))
        return EBUSY;
    if (!IsCapture(buffer->type) || buffer->memory != V4L2_MEMORY_MMAP)
        return EINVAL;
    while (done_.empty()) {
        if (!streaming_)
            return EINVAL;
        if (handle->nonBlocking)
            return EAGAIN;
        changed_.wait(lock);
        if (unplugged_)
            return ENODEV;
    }
    Buffer& done = buffers_[done_.front()];
    done_.pop_front();
    uint64_t one = 0;
    libc::Read(streamEventFd_, &one, sizeof one);  // a semaphore: takes one frame's count
    done.done = false;
    FillBufferState(done, buffer);
    // delivered_ records good frames only, up to the last 100000.
    if (!done.broken) {
        delivered_.push_back(done.frameNumber);
        if (delivered_.size() > kMaxDelivered)
            delivered_.pop_front();
    }
    return 0;
}

// Starting twice is harmless: a running stream returns 0. A format FrameRing cannot make gives EIO
// before any state changes. Counters reset on each start, but firstStreamOnNs_ only on the
// device's first, so fault times count from that.
int EmulatedDevice::StreamOn(DeviceHandle* handle, const int* type) {
    if (!Owns(handle))
        return EBUSY;
    if (!IsCapture(uint32_t(*type)) || buffers_.empty())
        return EINVAL;
    if (streaming_)
        return 0;
    if (!FrameRing::Supports(format_.fourcc))
        return EIO;
    std::shared_ptr<const FrameRing> ring = RingFor(format_);
    streamRing_ = ring;
    delivered_.clear();
    framesMade_ = framesLost_ = producerCpuNs_ = 0;
    streaming_ = true;
    // Frames are signalled through the starting handle's eventfd.
    streamEventFd_ = handle->eventFd;
    if (firstStreamOnNs_ == 0)
        firstStreamOnNs_ = MonotonicNs();
    // The thread reads streamRing_ and format_ as it begins, so both are set before it starts.
    producer_ = std::thread([this] { ProduceFrames(); });
    return 0;
}

int EmulatedDevice::StreamOff(DeviceHandle* handle, const int* type,
                              std::unique_lock<std::mutex>& lock) {
    if (!Owns(handle))
        return EBUSY;
    if (!IsCapture(uint32_t(*type)))
        return EINVAL;
    StopStreaming(lock);
    return 0;
}

// Ends the stream and waits for the producer: lock_ is released around join because the producer
// takes it in its loop, and stopping_ makes a second caller wait rather than join a moved-from
// thread. Afterwards every buffer is back with the client, neither queued nor done, and the
// eventfd's count is cleared.
void EmulatedDevice::StopStreaming(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [this] { return !stopping_; });  // another thread is ending the stream
    // Counts as a stream even when streaming_ is already false but the producer has not been
    // joined.
    const bool wasStreaming = streaming_ || producer_.joinable();
    streaming_ = false;
    changed_.notify_all();
    if (producer_.joinable()) {
        std::thread producer = std::move(producer_);
        stopping_ = true;
        lock.unlock();
        producer.join();
        lock.lock();
        stopping_ = false;
        changed_.notify_all();
    }
    // The report goes to stderr only when ORVX_V4L2CAM_REPORT is set, whatever its value.
    if (wasStreaming && std::getenv("ORVX_V4L2CAM_REPORT") != nullptr) {
        std::fprintf(stderr,
                     "v4l2cam: %s: stream ended: %llu frames made, %llu lost (no buffer), "
                     "emulator cpu %.3f s\n",
                     path_.c_str(), static_cast<unsigned long long>(framesMade_),
                     static_cast<unsigned long long>(framesLost_), double(producerCpuNs_) / 1e9);
    }
    for (Buffer& buffer : buffers_) {
        buffer.queued = false;
        buffer.done = false;
    }
    queued_.clear();
    done_.clear();
    // After an unplug the descriptor is not read.
    if (streamEventFd_ >= 0 && !unplugged_)
        DrainEventFd(streamEventFd_);
    streamEventFd_ = -1;
}

// Keeps one ring per fourcc and size, so a stream restarted at the same format reuses its
// pictures.
std::shared_ptr<const FrameRing> EmulatedDevice::RingFor(const Format& format) {
    const std::string key = std::to_string(format.fourcc) + "/" + std::to_string(format.width) +
                            "x" + std::to_string(format.height);
    std::shared_ptr<const FrameRing>& ring = rings_[key];
    if (!ring)
        ring = std::make_shared<const FrameRing>(format.fourcc, format.width, format.height,
                                                 kRingPictures);
    return ring;
}

// Holds lock_ except while waiting or copying a picture; wakes at each interval, checks the fault
// times and delivers a frame unless stalled. An interval of 1/30 gives 33333333 ns.
void EmulatedDevice::ProduceFrames() {
    pthread_setname_np(pthread_self(), "v4l2cam-frames");
    std::unique_lock lock(lock_);
    const std::shared_ptr<const FrameRing> ring = streamRing_;
    const uint64_t intervalNs = uint64_t(format_.interval.numerator) * 1000000000ull /
                                std::max<uint32_t>(1, format_.interval.denominator);
    uint64_t sequence = 0;
    uint64_t nextNs = MonotonicNs() + intervalNs;
    while (streaming_ && !unplugged_) {
        const uint64_t nowNs = MonotonicNs();
        if (nowNs < nextNs) {
            // Waiting on changed_ lets StopStreaming wake the thread at once rather than after the
            // interval.
            changed_.wait_for(lock, std::chrono::nanoseconds(nextNs - nowNs));
            continue;
        }
        // Measured from the device's first stream on, so a restart does not reset the fault clock.
        const double streamedSeconds = double(nowNs - firstStreamOnNs_) / 1e9;
        if (faults_.unplugAfterSeconds >= 0 && streamedSeconds >= faults_.unplugAfterSeconds) {
            Unplug();
            break;
        }
        // A stalled camera sends nothing and uses up no sequence numbers.
        const bool stalled = stalled_ || (faults_.stallAfterSeconds >= 0 &&
                                          streamedSeconds >= faults_.stallAfterSeconds);
        if (!stalled)
            DeliverFrame(*ring, sequence++, lock);
        nextNs += intervalNs;
        // At 30 fps a wakeup 100 ms late schedules the next frame 33 ms after now instead of
        // sending three at once.
        if (nextNs <= nowNs)
            nextNs = nowNs + intervalNs;  // late: a camera does not send the missed frames
    }
    // What emulating the camera cost, so a benchmark can tell it from the program's own work.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    // Read by StopStreaming's report after the join.
    producerCpuNs_ = uint64_t(cpu.tv_sec) * 1000000000ull + uint64_t(cpu.tv_nsec);
}

namespace {

// Adds lift to every luma sample of a raw picture (YUYV: every other byte; NV12: the first
// plane), kept within 0..255.
void LiftLuma(const auto& format, int32_t lift, uint8_t* pixels, size_t bytes) {
    size_t step = 0, end = 0;
    if (format.fourcc == V4L2_PIX_FMT_YUYV) {
        step = 2;
        end = bytes;
    } else if (format.fourcc == V4L2_PIX_FMT_NV12) {
        step = 1;
        // Only the first plane: at 640x480 the first 307200 bytes.
        end = std::min<size_t>(bytes, size_t(format.width) * format.height);
    } else {
        return;
    }
    for (size_t i = 0; i < end; i += step)
        pixels[i] = uint8_t(std::clamp<int32_t>(pixels[i] + lift, 0, 255));
}

}  // namespace

// Takes the oldest queued buffer, or counts the frame lost when none is queued. The copy,
// brightness lift and broken-frame edits run without the lock and the buffer's state is written
// after relocking; if the stream stopped meanwhile the buffer gets its data but is not made done.
void EmulatedDevice::DeliverFrame(const FrameRing& ring, uint64_t sequence,
                                  std::unique_lock<std::mutex>& lock) {
    ++framesMade_;
    if (queued_.empty()) {
        ++framesLost_;
        return;  // no buffer: the frame is lost, its sequence number used up
    }
    const uint32_t index = queued_.front();
    queued_.pop_front();
    buffers_[index].queued = false;
    // Only copies of the buffer's place are kept across the unlocked copy below: CREATE_BUFS
    // may add buffers meanwhile and move the others' records.
    uint8_t* const memory = buffers_[index].memory;
    const uint32_t length = buffers_[index].length;
    // With broken frames on, frames 6, 13, 20, ... (every seventh) are damaged.
    const bool broken = faults_.brokenFrames && sequence % 7 == 6;
    // A raw picture shows the brightness control as the sensor would; an MJPG one stays as it
    // was encoded.
    const auto brightness = controlValues_.find(V4L2_CID_BRIGHTNESS);
    // Brightness at its maximum 64 lifts each luma sample by 128; LiftLuma leaves MJPG untouched.
    const int32_t lift = brightness != controlValues_.end() ? brightness->second * 2 : 0;
    const Format format = format_;
    // The picture is made (the first time round the ring) and copied unlocked; the buffer is
    // neither queued nor done meanwhile, and STREAMOFF waits for this thread before it touches
    // the buffers.
    lock.unlock();
    const std::shared_ptr<const FramePicture> picture = ring.At(sequence);
    // A missing picture gives an empty buffer flagged as error; a picture larger than the buffer
    // is cut to its length.
    size_t bytes = picture ? std::min<size_t>(picture->bytes.size(), length) : 0;
    uint32_t flags = picture ? 0 : V4L2_BUF_FLAG_ERROR;
    if (broken && picture) {
        // In turn: a picture cut short, an empty buffer, a transfer error.
        switch ((sequence / 7) % 3) {
            // Sequence 6 gives (6 / 7) % 3 = 0, half the picture; 13 gives 1, empty; 20 gives 2, a
            // third with the error flag.
            case 0:
                bytes = picture->pictureBytes / 2;
                break;
            case 1:
                bytes = 0;
                break;
            default:
                bytes = picture->pictureBytes / 3;
                flags = V4L2_BUF_FLAG_ERROR;
                break;
        }
    }
    if (bytes > 0)
        std::memcpy(memory, picture->bytes.data(), bytes);
    // Broken frames are left unlifted.
    if (lift != 0 && !broken)
        LiftLuma(format, lift, memory, bytes);
    const uint64_t nowNs = MonotonicNs();
    lock.lock();
    Buffer& buffer = buffers_[index];
    buffer.state.bytesused = uint32_t(bytes);
    buffer.state.flags = flags;
    buffer.state.sequence = uint32_t(sequence);
    buffer.state.timestamp.tv_sec = time_t(nowNs / 1000000000ull);
    // Timestamps are monotonic time split into seconds and microseconds.
    buffer.state.timestamp.tv_usec = suseconds_t(nowNs % 1000000000ull / 1000);
    buffer.frameNumber = sequence;
    buffer.broken = broken;
    // After STREAMOFF the buffer is not made done; StopStreaming has already cleared the lists.
    if (!streaming_)
        return;
    buffer.done = true;
    done_.push_back(buffer.index);
    const uint64_t one = 1;
    // One count per done buffer, taken back by DequeueBuffer's read; the write's result is not
    // checked.
    [[maybe_unused]] const ssize_t n = write(streamEventFd_, &one, sizeof one);
    changed_.notify_all();
}

}  // namespace orvx::v4l2cam
