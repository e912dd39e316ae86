// UsbCapture: building, running and tearing down the capture graph, its frame branches and
// its events.
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/core/application.h"
#include "app/core/window_messages.h"
#include "capture/media/text.h"
#include "capture/usb/sample_grabber_callback.h"
#include "capture/usb/usb_capture.h"

namespace orvx {
namespace {

// Frames the grabber branch may hold while BufferCB is busy; beyond that the oldest is dropped
// so the camera and the preview never wait for the encoder.
constexpr guint kGrabberQueueFrames = 8;

GstElement* Make(const char* factory, const char* name) {
    return gst_element_factory_make(factory, name);
}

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

}  // namespace

UsbCapture::UsbCapture() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    NewGraph();
}

UsbCapture::~UsbCapture() {
    Application& app = Application::Instance();
    app.usbRecording.store(false);
    app.usbRecordWriter.Stop();
    TearDownGraph();
    if (monitor_ != nullptr) {
        if (monitorStarted_)
            gst_device_monitor_stop(monitor_);
        GstBus* bus = gst_device_monitor_get_bus(monitor_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(monitor_);
    }
    if (boundDevice_ != nullptr)
        gst_object_unref(boundDevice_);
}

void UsbCapture::SetNotifyTarget(NotifyTarget notify) {
    auto shared = notify ? std::make_shared<const NotifyTarget>(std::move(notify)) : nullptr;
    std::lock_guard guard(targetsLock_);
    notify_ = std::move(shared);
}

void UsbCapture::SetVideoSurface(std::shared_ptr<VideoSurface> surface) {
    std::lock_guard guard(targetsLock_);
    surface_ = std::move(surface);
}

void UsbCapture::Post(uint32_t message) {
    std::shared_ptr<const NotifyTarget> notify;
    {
        std::lock_guard guard(targetsLock_);
        notify = notify_;
    }
    if (notify)
        (*notify)(message);
}

// One WM_GRAPH_EVENT until the owner drains the events, however many messages arrive.
void UsbCapture::PostGraphEvent() {
    if (!graphEventPosted_.exchange(true))
        Post(WM_GRAPH_EVENT);
}

std::string UsbCapture::GraphName() const {
    if (pipeline_ == nullptr)
        return {};
    gchar* name = gst_object_get_name(GST_OBJECT(pipeline_));
    std::string text = name != nullptr ? name : "";
    g_free(name);
    return text;
}

std::u16string UsbCapture::RunningLabel() const {
    return running_ ? runningLabel_ : u"";
}

void UsbCapture::NewGraph() {
    if (pipeline_ != nullptr)
        return;
    pipeline_ = gst_pipeline_new(nullptr);
    // Inspection tools (graph dumps, GST_DEBUG logs) find the graph by this name.
    char name[96];
    std::snprintf(name, sizeof name, "FilterGraph %p pid %08x", static_cast<void*>(pipeline_),
                  static_cast<unsigned>(getpid()));
    gst_object_set_name(GST_OBJECT(pipeline_), name);
    bus_ = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
    gst_bus_set_sync_handler(bus_, &UsbCapture::OnGraphMessage, this, nullptr);
    lossReported_ = false;
    runningDeviceRemoved_.store(false);
}

void UsbCapture::TearDownGraph() {
    {
        std::lock_guard guard(presentLock_);
        runningPath_.clear();
    }
    if (pipeline_ != nullptr) {
        // Waits for the streaming threads, so no callback runs on a released graph.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    }
    std::shared_ptr<VideoSurface> surface;
    {
        std::lock_guard guard(targetsLock_);
        surface = surface_;
    }
    if (surface && running_)
        surface->SetVisible(false);
    if (bus_ != nullptr) {
        gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
        gst_bus_set_flushing(bus_, TRUE);
        gst_object_unref(bus_);
        bus_ = nullptr;
    }
    for (GstElement** element :
         {&captureFilter_, &formatFilter_, &sampleGrabber_, &videoRenderer_, &pipeline_}) {
        if (*element != nullptr)
            gst_object_unref(*element);
        *element = nullptr;
    }
    running_ = false;
    runningLabel_.clear();
    graphEventPosted_.store(false);
}

void UsbCapture::FailStart() {
    TearDownGraph();
    NewGraph();
}

UsbResult UsbCapture::Start(int32_t deviceIndex, int32_t width, int32_t height) {
    return StartGraph(deviceIndex, nullptr, 0, 0, width, height);
}

UsbResult UsbCapture::StartWithFormat(int32_t deviceIndex, const std::u16string& label, int32_t x,
                                      int32_t y, int32_t width, int32_t height) {
    return StartGraph(deviceIndex, &label, x, y, width, height);
}

UsbResult UsbCapture::StartGraph(int32_t deviceIndex, const std::u16string* label, int32_t x,
                                 int32_t y, int32_t width, int32_t height) {
    if (running_ || captureFilter_ != nullptr)
        FailStart();
    if (pipeline_ == nullptr)
        return kUsbUnexpected;
    GstElement* camera = nullptr;
    const UsbResult bound = BindDevice(deviceIndex, &camera);
    if (!UsbSucceeded(bound))
        return bound;
    if (camera == nullptr)
        return kUsbPointer;  // no device matched: nothing to add
    captureFilter_ = camera;
    gst_bin_add(GST_BIN(pipeline_), GST_ELEMENT(gst_object_ref(captureFilter_)));

    chosen_ = RememberedFormat{};
    if (label != nullptr) {
        if (ApplyFormat(*label) == kUsbNotFound)
            ChooseDefaultFormat();
    } else {
        EnumerateFormats();
        ChooseDefaultFormat();
    }
    const UsbResult built = BuildBranches(chosen_.caps.get());
    if (!UsbSucceeded(built)) {
        FailStart();
        return built;
    }
    PlaceVideoWindow(x, y, width, height);
    {
        std::lock_guard guard(presentLock_);
        runningPath_ = DevicePathOf(boundDevice_);
    }
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        FailStart();
        return kUsbFail;
    }
    if (chosen_.caps) {
        remembered_.devicePath = chosen_.devicePath;
        remembered_.label = chosen_.label;
        remembered_.caps.reset(gst_caps_copy(chosen_.caps.get()));
    }
    runningLabel_ = chosen_.label;
    running_ = true;
    return kUsbOk;
}

UsbResult UsbCapture::BuildBranches(GstCaps* format) {
    bool isJpeg = false;
    if (format != nullptr) {
        const GstStructure* s = gst_caps_get_structure(format, 0);
        isJpeg = gst_structure_has_name(s, "image/jpeg");
        int32_t w = 0, h = 0;
        if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
            // The recording's header must describe the frames that really arrive.
            currentWidth = w;
            currentHeight = h;
            SampleGrabberCallback::Instance().width.store(w);
            SampleGrabberCallback::Instance().height.store(-h);
        }
    }
    SampleGrabberCallback::Instance().bitCount.store(32);

    formatFilter_ = Make("capsfilter", "format");
    GstElement* decoder = isJpeg ? Make("jpegdec", "decoder") : nullptr;
    GstElement* convert = Make("videoconvert", "convert");
    GstElement* bgrx = Make("capsfilter", "bgrx");
    GstElement* tee = Make("tee", "split");
    GstElement* grabberQueue = Make("queue", "grabber queue");
    GstElement* previewQueue = Make("queue", "preview queue");
    sampleGrabber_ = Make("appsink", "Sample Grabber");
    videoRenderer_ = Make("appsink", "Video Renderer");
    const std::vector<GstElement*> made = {
        formatFilter_, convert,      bgrx,           tee,
        grabberQueue,  previewQueue, sampleGrabber_, videoRenderer_};
    for (GstElement* e : made) {
        if (e == nullptr)
            return kUsbNoInterface;
    }
    if (isJpeg && decoder == nullptr)
        return kUsbNoInterface;
    // The pipeline takes the floating references; keep our own for the named members.
    for (GstElement* e : {formatFilter_, sampleGrabber_, videoRenderer_})
        gst_object_ref_sink(e);
    for (GstElement* e : made)
        gst_bin_add(GST_BIN(pipeline_), e);
    if (decoder != nullptr)
        gst_bin_add(GST_BIN(pipeline_), decoder);

    if (format != nullptr)
        g_object_set(formatFilter_, "caps", format, nullptr);
    // Nearest chroma and no dithering: the frames are JPEG-encoded (chroma subsampled again)
    // or shown, and the full resampler costs a third of the conversion.
    gst_util_set_object_arg(G_OBJECT(convert), "chroma-mode", "none");
    gst_util_set_object_arg(G_OBJECT(convert), "dither", "none");
    GstCaps* bgrxCaps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(bgrx, "caps", bgrxCaps, nullptr);
    g_object_set(grabberQueue, "max-size-buffers", kGrabberQueueFrames, "max-size-bytes", 0u,
                 "max-size-time", guint64{0}, "leaky", 2 /* downstream: drop the oldest */,
                 nullptr);
    g_object_set(previewQueue, "max-size-buffers", 2u, "max-size-bytes", 0u, "max-size-time",
                 guint64{0}, "leaky", 2, nullptr);
    for (GstElement* sink : {sampleGrabber_, videoRenderer_}) {
        gst_app_sink_set_caps(GST_APP_SINK(sink), bgrxCaps);
        g_object_set(sink, "sync", FALSE, "enable-last-sample", FALSE, nullptr);
    }
    gst_caps_unref(bgrxCaps);
    gst_app_sink_set_max_buffers(GST_APP_SINK(videoRenderer_), 1);
    gst_app_sink_set_drop(GST_APP_SINK(videoRenderer_), TRUE);

    GstAppSinkCallbacks grabberCallbacks{};
    grabberCallbacks.new_sample = &UsbCapture::OnGrabberSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sampleGrabber_), &grabberCallbacks, this, nullptr);
    GstAppSinkCallbacks previewCallbacks{};
    previewCallbacks.new_sample = &UsbCapture::OnPreviewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(videoRenderer_), &previewCallbacks, this, nullptr);

    const bool linked =
        gst_element_link(captureFilter_, formatFilter_) &&
        (decoder != nullptr ? gst_element_link_many(formatFilter_, decoder, convert, nullptr)
                            : gst_element_link(formatFilter_, convert)) &&
        gst_element_link_many(convert, bgrx, tee, nullptr) &&
        gst_element_link_many(tee, grabberQueue, sampleGrabber_, nullptr) &&
        gst_element_link_many(tee, previewQueue, videoRenderer_, nullptr);
    if (!linked)
        return kUsbCannotConnect;

    framesCaptured_.store(0);
    framesGrabbed_.store(0);
    GstPad* pad = gst_element_get_static_pad(formatFilter_, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &UsbCapture::CountCaptured, this, nullptr);
    gst_object_unref(pad);
    return kUsbOk;
}

GstPadProbeReturn UsbCapture::CountCaptured(GstPad*, GstPadProbeInfo*, gpointer data) {
    static_cast<UsbCapture*>(data)->framesCaptured_.fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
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

GstFlowReturn UsbCapture::OnPreviewSample(GstAppSink* sink, gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr)
        return GST_FLOW_OK;
    std::shared_ptr<VideoSurface> surface;
    {
        std::lock_guard guard(self->targetsLock_);
        surface = self->surface_;
    }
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

void UsbCapture::PlaceVideoWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    videoWidth_ = width;
    videoHeight_ = height;
    std::shared_ptr<VideoSurface> surface;
    {
        std::lock_guard guard(targetsLock_);
        surface = surface_;
    }
    if (!surface)
        return;
    surface->SetRectangle(x, y, width, height);
    surface->SetVisible(true);
}

GstBusSyncReply UsbCapture::OnGraphMessage(GstBus*, GstMessage*, gpointer data) {
    static_cast<UsbCapture*>(data)->PostGraphEvent();
    return GST_BUS_PASS;  // kept on the bus for HandleGraphEvents
}

bool UsbCapture::IsFromCamera(GstMessage* message) const {
    GstObject* source = GST_MESSAGE_SRC(message);
    return captureFilter_ != nullptr && source != nullptr &&
           (source == GST_OBJECT(captureFilter_) ||
            gst_object_has_as_ancestor(source, GST_OBJECT(captureFilter_)));
}

void UsbCapture::ReportLoss() {
    if (lossReported_)
        return;
    lossReported_ = true;
    Post(WM_USB_LOST);
}

void UsbCapture::HandleGraphEvents() {
    graphEventPosted_.store(false);
    if (bus_ == nullptr)
        return;
    while (GstMessage* message = gst_bus_pop(bus_)) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_ERROR: {
                GError* error = nullptr;
                gst_message_parse_error(message, &error, nullptr);
                // An unplugged camera reports a resource error (a read error while it
                // streams); the monitor's device-removed may come before or after it.
                if (error != nullptr && error->domain == GST_RESOURCE_ERROR &&
                    IsFromCamera(message) && running_) {
                    ReportLoss();
                }
                if (error != nullptr)
                    g_error_free(error);
                break;
            }
            case GST_MESSAGE_STATE_CHANGED:
                if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) {
                    GstState newState = GST_STATE_NULL;
                    gst_message_parse_state_changed(message, nullptr, &newState, nullptr);
                    if (newState == GST_STATE_PLAYING) {
                        GST_DEBUG_BIN_TO_DOT_FILE_WITH_TS(GST_BIN(pipeline_),
                                                          GST_DEBUG_GRAPH_SHOW_ALL, "orvx-usb");
                    }
                }
                break;
            default:
                break;
        }
        gst_message_unref(message);
    }
    if (runningDeviceRemoved_.exchange(false) && running_)
        ReportLoss();
}

int UsbCapture::StartUsbRecording(const std::u16string& path) {
    Application& app = Application::Instance();
    // The flag goes first so the capture thread stops handing frames over; the recording's own
    // lock keeps a frame in flight from reaching the file being finalised.
    app.usbRecording.store(false);
    app.usbRecordWriter.Stop();
    if (currentWidth <= 0 || currentHeight <= 0)
        return -1;
    if (!app.usbRecordWriter.Start(path, currentWidth, currentHeight))
        return -1;
    app.usbRecording.store(true);
    return 0;
}

}  // namespace orvx
