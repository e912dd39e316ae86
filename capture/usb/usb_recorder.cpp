#include "capture/usb/usb_recorder.h"

#include <gst/video/video.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/named_thread.h"
#include "base/text.h"
#include "media/jpeg_encoder.h"
#include "media/jpeg_markers.h"
#include "media/jpeg_transform.h"

namespace orvx {
namespace {

// Frames that may wait in the recorder: enough to ride out the moments a loaded machine gives
// the encoders no time. Raw frames hold a camera buffer each until encoded (4 MB at 1080p
// YUY2); JPEG pictures are small and copied out of the camera's buffer at once.
constexpr size_t kRawFramesInFlight = 12;
constexpr size_t kJpegFramesInFlight = 60;
// Enough for two encodes at once on a two-core machine; more threads only add contention.
constexpr unsigned kMaxWorkers = 2;
// How long End and Begin wait for the frames already handed over.
constexpr auto kDrainTimeout = std::chrono::seconds(5);
// Copied pictures wait this long at most for a worker; or until this many wait, so that a fast
// camera neither fills the queue nor holds much memory.
constexpr auto kLookInterval = std::chrono::milliseconds(100);
constexpr size_t kPicturesPerLook = 8;
// A write that takes longer than this holds the camera's thread too long: the pictures then
// wait for the workers instead.
constexpr auto kSlowWrite = std::chrono::milliseconds(20);

bool IsJpegSample(GstSample* sample) {
    const GstCaps* caps = gst_sample_get_caps(sample);
    return caps != nullptr && gst_caps_get_size(caps) > 0 &&
           gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg");
}

bool LayoutOf(GstVideoFormat format, YuvLayout* layout) {
    switch (format) {
        case GST_VIDEO_FORMAT_YUY2:
            *layout = YuvLayout::Yuy2;
            return true;
        case GST_VIDEO_FORMAT_YVYU:
            *layout = YuvLayout::Yvyu;
            return true;
        case GST_VIDEO_FORMAT_UYVY:
            *layout = YuvLayout::Uyvy;
            return true;
        case GST_VIDEO_FORMAT_I420:
            *layout = YuvLayout::I420;
            return true;
        case GST_VIDEO_FORMAT_YV12:
            *layout = YuvLayout::Yv12;
            return true;
        case GST_VIDEO_FORMAT_NV12:
            *layout = YuvLayout::Nv12;
            return true;
        case GST_VIDEO_FORMAT_NV21:
            *layout = YuvLayout::Nv21;
            return true;
        default:
            return false;
    }
}

// JPEG-encodes a raw frame; empty when the frame cannot be read or encoded.
JpegBuffer EncodeRawSample(GstSample* sample, int32_t* width, int32_t* height) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    YuvLayout layout;
    if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps) ||
        !LayoutOf(GST_VIDEO_INFO_FORMAT(&info), &layout)) {
        return {};
    }
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    YuvFrame yuv;
    yuv.layout = layout;
    yuv.width = *width = GST_VIDEO_FRAME_WIDTH(&frame);
    yuv.height = *height = GST_VIDEO_FRAME_HEIGHT(&frame);
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame) && p < 3; ++p) {
        yuv.planes[p] = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
        yuv.strides[p] = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p));
    }
    thread_local YuvJpegEncoder encoder;
    JpegBuffer picture = encoder.Encode(yuv);
    gst_video_frame_unmap(&frame);
    return picture;
}

}  // namespace

UsbRecorder::UsbRecorder(UsbRecordingTarget target) : target_(target), slowWrite_(kSlowWrite) {}

void UsbRecorder::SetSlowWriteForTesting(std::chrono::nanoseconds limit) {
    std::lock_guard guard(lock_);
    slowWrite_ = limit;
}

UsbRecorder::~UsbRecorder() {
    End();
    StopWorkers();
}

void UsbRecorder::StartWorkers() {
    if (!workers_.empty())
        return;
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
    for (unsigned i = 0; i < count; ++i) {
        // The first worker looks for copied pictures regularly; the others come when called.
        const bool looksRegularly = i == 0;
        workers_.push_back(
            StartNamedThread("orvx-usb-record", [this, looksRegularly] { Work(looksRegularly); }));
    }
}

void UsbRecorder::StopWorkers() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    std::lock_guard guard(lock_);
    stopping_ = false;
    for (Job& job : pending_) {
        if (job.sample != nullptr)
            gst_sample_unref(job.sample);
    }
    pending_.clear();
}

Outcome UsbRecorder::Begin(const std::u16string& path, int32_t width, int32_t height,
                           double cameraFps) {
    End();
    // Whatever else recorded into the shared writer (another source) ends here.
    target_.Stop();
    {
        std::lock_guard guard(lock_);
        // Frames of an earlier recording that its end could not wait for are not written here.
        ++session_;
        writesAtOnce_ = true;
        unreportedDrops_ = 0;
        startFailure_.reset();
        turnFailureSaid_ = false;
    }
    Outcome failure;
    if (width <= 0 || height <= 0) {
        failure = FormatFailure("start a recording in", WideToAnsi(path),
                                "the camera's frame size is not known yet");
    } else {
        failure = target_.writer.Begin(path, width, height, cameraFps);
    }
    std::lock_guard guard(lock_);
    if (failure) {
        startFailure_ = failure;
        return failure;
    }
    begun_ = true;
    StartWorkers();
    target_.recording.store(true);
    return std::nullopt;
}

void UsbRecorder::End() {
    std::unique_lock guard(lock_);
    if (!begun_)
        return;
    // No new frames from here on; those handed over are still written.
    target_.recording.store(false);
    DrainLocked(guard);
    const uint64_t drops = std::exchange(unreportedDrops_, 0);
    begun_ = false;
    guard.unlock();
    for (uint64_t i = 0; i < drops; ++i)
        target_.writer.CountDroppedFrame();
    // Finalises the file; the recording prints its summary line.
    target_.Stop();
}

void UsbRecorder::DrainLocked(std::unique_lock<std::mutex>& guard) {
    draining_ = true;
    workAvailable_.notify_all();
    drained_.wait_for(guard, kDrainTimeout, [this] { return inRecorder_ == 0; });
    draining_ = false;
}

void UsbRecorder::Submit(GstSample* sample) {
    Job job;
    job.sample = sample;
    job.isJpeg = IsJpegSample(sample);
    job.turn = turn_.load();
    if (job.isJpeg && job.turn == PictureTurn::None &&
        TryWriteAtOnce(gst_sample_get_buffer(sample))) {
        gst_sample_unref(sample);
        return;
    }
    // A picture kept as it came is copied here, and the camera has its buffer back; a turn
    // takes milliseconds and is left to the workers.
    if (job.isJpeg && job.turn == PictureTurn::None)
        Prepare(job);
    bool callWorker = false;
    bool callLooker = false;
    {
        std::lock_guard guard(lock_);
        if (begun_ && inRecorder_ < (job.isJpeg ? kJpegFramesInFlight : kRawFramesInFlight)) {
            job.sequence = nextSequence_++;
            job.session = session_;
            const bool firstWaiting = pending_.empty();
            pending_.push_back(std::move(job));
            job = Job{};  // the queue owns the sample now
            ++inRecorder_;
            callWorker = WorkDueLocked();
            // The looking worker sleeps until a picture waits; all are woken, as the one
            // notify_one picked might not be it.
            callLooker = firstWaiting && !callWorker;
        } else if (begun_) {
            ++unreportedDrops_;  // the workers fell behind
        }
    }
    if (callWorker)
        workAvailable_.notify_one();
    else if (callLooker)
        workAvailable_.notify_all();
    if (job.sample != nullptr)  // not taken: a raw frame refused
        gst_sample_unref(job.sample);
}

// An unturned picture goes down straight from the camera's buffer while nothing waits before
// it and the disk keeps up: no copy, no hand-over. One write slower than a frame interval
// sends the rest of the recording through the workers, so a slow disk never holds the camera.
bool UsbRecorder::WriteAtOnce(GstBuffer* picture) {
    return turn_.load() == PictureTurn::None && TryWriteAtOnce(picture);
}

bool UsbRecorder::TryWriteAtOnce(GstBuffer* picture) {
    // A damaged picture goes the long way, which counts it as dropped.
    if (picture == nullptr || GST_BUFFER_FLAG_IS_SET(picture, GST_BUFFER_FLAG_CORRUPTED))
        return false;
    uint64_t session = 0;
    {
        std::lock_guard guard(lock_);
        if (!begun_ || !writesAtOnce_ || writing_ || !pending_.empty() || !finished_.empty())
            return false;
        writing_ = true;
        ++inRecorder_;
        ++nextSequence_;
        ++nextToWrite_;
        session = session_;
    }
    const auto started = std::chrono::steady_clock::now();
    WriteCameraPicture(picture, session);
    const auto took = std::chrono::steady_clock::now() - started;
    std::lock_guard guard(lock_);
    writing_ = false;
    if (took >= slowWrite_)
        writesAtOnce_ = false;
    if (--inRecorder_ == 0)
        drained_.notify_all();
    return true;
}

void UsbRecorder::WriteCameraPicture(GstBuffer* picture, uint64_t session) {
    Job job;
    job.isJpeg = true;
    job.session = session;
    GstMapInfo map{};
    if (!gst_buffer_map(picture, &map, GST_MAP_READ)) {
        WriteInOrder(job, nullptr, 0);  // counted as dropped
        return;
    }
    const JpegPictureInfo info = ReadJpegPicture(map.data, map.size);
    WriteInOrder(job, map.data, info.length);
    gst_buffer_unmap(picture, &map);
}

bool UsbRecorder::WorkDueLocked() const {
    if (stopping_)
        return true;
    if (pending_.empty())
        return false;
    return draining_ || !pending_.back().prepared || pending_.size() >= kPicturesPerLook;
}

// The looking worker sleeps while nothing waits (pictures written at once leave the queue empty
// for the whole recording), then gives the first waiting picture kLookInterval to be joined.
void UsbRecorder::WaitForWorkLocked(std::unique_lock<std::mutex>& guard, bool looksRegularly) {
    const auto due = [this] { return WorkDueLocked(); };
    if (!looksRegularly) {
        workAvailable_.wait(guard, due);
        return;
    }
    workAvailable_.wait(guard, [this, due] { return due() || !pending_.empty(); });
    if (!due())
        workAvailable_.wait_for(guard, kLookInterval, due);
}

void UsbRecorder::Work(bool looksRegularly) {
    std::unique_lock guard(lock_);
    for (;;) {
        WaitForWorkLocked(guard, looksRegularly);
        if (stopping_ && pending_.empty())
            return;
        while (!pending_.empty())
            TakeAndWritePendingLocked(guard);
    }
}

// Takes the oldest pending frame, prepares it unlocked, and writes every frame whose turn has
// come unless another worker is writing already.
void UsbRecorder::TakeAndWritePendingLocked(std::unique_lock<std::mutex>& guard) {
    Job job = std::move(pending_.front());
    pending_.pop_front();
    if (!job.prepared) {
        guard.unlock();
        Prepare(job);
        guard.lock();
    }
    const uint64_t sequence = job.sequence;
    finished_.emplace(sequence, std::move(job));
    if (writing_)
        return;  // the worker that writes takes this one in its turn
    writing_ = true;
    for (auto next = finished_.find(nextToWrite_); next != finished_.end();
         next = finished_.find(nextToWrite_)) {
        Job turn = std::move(next->second);
        finished_.erase(next);
        ++nextToWrite_;
        guard.unlock();
        WriteInOrder(turn);
        guard.lock();
        --inRecorder_;
    }
    writing_ = false;
    if (inRecorder_ == 0)
        drained_.notify_all();
}

// Encodes a raw frame, or copies a picture up to its end marker, and lets the camera's buffer
// go at once: a camera has only a few buffers, and one held while the disk is slow would stall
// its capture.
void UsbRecorder::Prepare(Job& job) {
    job.prepared = true;
    // A frame the camera's driver flagged as damaged (a transfer error: v4l2src marks it
    // corrupted) is counted as dropped rather than stored.
    GstBuffer* delivered = gst_sample_get_buffer(job.sample);
    if (delivered != nullptr && GST_BUFFER_FLAG_IS_SET(delivered, GST_BUFFER_FLAG_CORRUPTED)) {
        gst_sample_unref(job.sample);
        job.sample = nullptr;
        return;
    }
    if (job.isJpeg) {
        GstBuffer* buffer = gst_sample_get_buffer(job.sample);
        GstMapInfo map{};
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const JpegPictureInfo picture = ReadJpegPicture(map.data, map.size);
            job.bytes.assign(map.data, map.data + picture.length);
            job.width = picture.width;
            job.height = picture.height;
            gst_buffer_unmap(buffer, &map);
        }
        if (job.width <= 0 || job.height <= 0) {  // no frame header: the negotiated size
            const GstCaps* caps = gst_sample_get_caps(job.sample);
            const GstStructure* s = caps != nullptr ? gst_caps_get_structure(caps, 0) : nullptr;
            if (s == nullptr || !gst_structure_get_int(s, "width", &job.width) ||
                !gst_structure_get_int(s, "height", &job.height)) {
                job.width = job.height = 0;
            }
        }
    } else {
        job.picture = EncodeRawSample(job.sample, &job.width, &job.height);
    }
    gst_sample_unref(job.sample);
    job.sample = nullptr;
    TurnPicture(job);
}

// Turns the prepared picture in place. One that cannot be turned stays as the camera sent it:
// the recording follows its frame header, so no file declares a size its pictures lack.
void UsbRecorder::TurnPicture(Job& job) {
    const uint8_t* data = job.isJpeg ? job.bytes.data() : job.picture.data();
    const size_t size = job.isJpeg ? job.bytes.size() : job.picture.size();
    if (job.turn == PictureTurn::None || size == 0)
        return;
    TurnedJpeg turned = TurnJpeg(data, size, job.turn);
    if (turned.failure) {
        std::lock_guard guard(lock_);
        if (!std::exchange(turnFailureSaid_, true)) {
            std::fprintf(stderr, "orvx: usb recording: %s; the picture is kept as it came\n",
                         turned.failure->Message().c_str());
        }
        return;
    }
    job.bytes = std::move(turned.bytes);
    job.picture = JpegBuffer();
    job.turned = true;
}

void UsbRecorder::WriteInOrder(Job& job) {
    const bool inBytes = job.isJpeg || job.turned;
    WriteInOrder(job, inBytes ? job.bytes.data() : job.picture.data(),
                 inBytes ? job.bytes.size() : job.picture.size());
}

void UsbRecorder::WriteInOrder(const Job& job, const uint8_t* data, size_t size) {
    Recording& writer = target_.writer;
    uint64_t drops = 0;
    {
        std::lock_guard guard(lock_);
        if (job.session != session_ || !begun_)
            return;  // its recording has ended
        drops = std::exchange(unreportedDrops_, 0);
    }
    // Counted here, by the thread that writes: the recording's lock may be held by a slow
    // write, which only the writer may wait for.
    for (uint64_t i = 0; i < drops; ++i)
        writer.CountDroppedFrame();
    if (size == 0) {
        writer.CountDroppedFrame();  // the encode failed, or the buffer held no picture
        return;
    }
    if (!writer.WriteFrame(data, size) && writer.Status().failure) {
        // The recording ended on its own (a failed write); it keeps the cause.
        const Outcome failure = writer.Status().failure;
        std::fprintf(stderr, "orvx: usb recording stopped: %s\n", failure->LogLine().c_str());
        target_.Stop();
    }
}

RecordingStatus UsbRecorder::Status() const {
    RecordingStatus status = target_.writer.Status();
    std::lock_guard guard(lock_);
    if (startFailure_) {
        status = RecordingStatus{};
        status.failure = startFailure_;
        return status;
    }
    status.running = status.running && begun_ && target_.recording.load();
    status.framesDropped += unreportedDrops_;
    return status;
}

}  // namespace orvx
