// UsbCapture: the frame callbacks of the graph's branches, on GStreamer's streaming threads.
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "capture/usb/sample_grabber_callback.h"
#include "capture/usb/usb_capture.h"

namespace orvx {
namespace {

// Maps a sample's BGRx frame; frees both when the last owner goes.
struct MappedFrame {
    GstSample* sample = nullptr;
    GstVideoFrame frame{};
    ~MappedFrame() {
        gst_video_frame_unmap(&frame);
        gst_sample_unref(sample);
    }
};

std::shared_ptr<MappedFrame> MapSample(GstSample* sample) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (caps == nullptr || buffer == nullptr || !gst_video_info_from_caps(&info, caps)) {
        gst_sample_unref(sample);
        return nullptr;
    }
    auto mapped = std::make_shared<MappedFrame>();
    if (!gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(sample);
        mapped.reset();
        return nullptr;
    }
    mapped->sample = sample;
    return mapped;
}

// Maps a sample's bytes (an MJPEG picture); frees both when the last owner goes.
struct MappedBytes {
    GstSample* sample = nullptr;
    GstBuffer* buffer = nullptr;
    GstMapInfo map{};
    ~MappedBytes() {
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
    }
};

std::shared_ptr<MappedBytes> MapBytes(GstSample* sample) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map{};
    if (buffer == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return nullptr;
    }
    auto mapped = std::make_shared<MappedBytes>();
    mapped->sample = sample;
    mapped->buffer = buffer;
    mapped->map = map;
    return mapped;
}

}  // namespace

GstPadProbeReturn UsbCapture::CountCaptured(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<UsbCapture*>(data)->framesCaptured_.fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// A format recorded as the camera delivers it is taken for the recording right here, on its
// way out of the camera: no branch and sink of its own, whose hand-over of every frame would
// cost a fifth of the recording's work.
GstPadProbeReturn UsbCapture::CountAndRecordCaptured(GstPad* pad, GstPadProbeInfo* info,
                                                     gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    self->framesCaptured_.fetch_add(1, std::memory_order_relaxed);
    const GstPadProbeReturn after = self->endsAtRecording_.load(std::memory_order_relaxed)
                                        ? GST_PAD_PROBE_DROP
                                        : GST_PAD_PROBE_OK;
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    if (buffer == nullptr || !self->recordingTarget_.recording.load())
        return after;
    // A picture written at once needs no sample: the buffer is all the write reads.
    if (self->capturesJpeg_.load(std::memory_order_relaxed) && self->recorder_.WriteAtOnce(buffer))
        return after;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    self->SubmitForRecording(gst_sample_new(buffer, caps, nullptr, nullptr));
    if (caps != nullptr)
        gst_caps_unref(caps);
    return after;
}

bool UsbCapture::WantsPictures() const {
    return (hasSurface_.load() && !previewTakesJpeg_.load()) ||
           SampleGrabberCallback::Instance().snapshotRequested.load() != 0;
}

// Decoding and converting cost more than the recording itself: done only for a viewer or a
// pending snapshot.
GstPadProbeReturn UsbCapture::PassWantedPictures(GstPad*, GstPadProbeInfo*, gpointer data) {
    return static_cast<UsbCapture*>(data)->WantsPictures() ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
}

// A frame nobody records stops before the conversion for the recording.
GstPadProbeReturn UsbCapture::PassWhileRecording(GstPad*, GstPadProbeInfo*, gpointer data) {
    return static_cast<UsbCapture*>(data)->recordingTarget_.recording.load() ? GST_PAD_PROBE_OK
                                                                             : GST_PAD_PROBE_DROP;
}

// The camera's own frame, while a recording runs: handed to the recorder without waiting.
GstFlowReturn UsbCapture::OnRecorderSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample != nullptr)
        self->SubmitForRecording(sample);
    return GST_FLOW_OK;
}

// Streaming thread: takes over the sample.
void UsbCapture::SubmitForRecording(GstSample* sample) {
    if (recordingTarget_.recording.load()) {
        recorder_.Submit(sample);
    } else {
        gst_sample_unref(sample);
    }
}

GstFlowReturn UsbCapture::OnGrabberSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr)
        return GST_FLOW_OK;
    self->framesGrabbed_.fetch_add(1, std::memory_order_relaxed);
    const std::shared_ptr<MappedFrame> mapped = MapSample(sample);
    if (!mapped)
        return GST_FLOW_OK;
    const GstVideoFrame& frame = mapped->frame;
    const int32_t width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int32_t height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const auto* pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const size_t stride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));

    SampleGrabberCallback& callback = SampleGrabberCallback::Instance();
    callback.width.store(width);
    callback.height.store(-height);  // top-down rows
    // BufferCB takes rows without padding; copy only when the frame has some.
    thread_local std::vector<uint8_t> packed;
    const uint8_t* rows = pixels;
    if (stride != rowBytes) {
        packed.resize(rowBytes * static_cast<size_t>(height));
        for (int32_t row = 0; row < height; ++row) {
            std::copy_n(pixels + stride * static_cast<size_t>(row), rowBytes,
                        packed.data() + rowBytes * static_cast<size_t>(row));
        }
        rows = packed.data();
    }
    GstBuffer* buffer = gst_sample_get_buffer(mapped->sample);
    const double seconds = GST_BUFFER_PTS_IS_VALID(buffer)
                               ? static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND
                               : 0.0;
    callback.BufferCB(seconds, rows, rowBytes * static_cast<size_t>(height));
    return GST_FLOW_OK;
}

GstFlowReturn UsbCapture::OnPreviewJpegSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr)
        return GST_FLOW_OK;
    const std::shared_ptr<VideoSurface> surface = self->CurrentSurface();
    if (!surface) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    std::shared_ptr<MappedBytes> mapped = MapBytes(sample);
    if (!mapped)
        return GST_FLOW_OK;
    JpegFrame frame;
    frame.bytes = mapped->map.data;
    frame.length = mapped->map.size;
    frame.owner = std::move(mapped);
    surface->PresentJpeg(std::move(frame));
    return GST_FLOW_OK;
}

GstFlowReturn UsbCapture::OnPreviewSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr)
        return GST_FLOW_OK;
    const std::shared_ptr<VideoSurface> surface = self->CurrentSurface();
    if (!surface) {
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    std::shared_ptr<MappedFrame> mapped = MapSample(sample);
    if (!mapped)
        return GST_FLOW_OK;
    BgrxFrame frame;
    frame.pixels = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0));
    frame.width = GST_VIDEO_FRAME_WIDTH(&mapped->frame);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped->frame);
    frame.stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0);
    frame.owner = std::move(mapped);
    surface->PresentFrame(std::move(frame));
    return GST_FLOW_OK;
}

}  // namespace orvx
