// UsbCapture: building, running and tearing down the capture graph and its branches.
#include <gst/app/gstappsink.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "base/text.h"
#include "capture/usb/sample_grabber_callback.h"
#include "capture/usb/usb_capture.h"

namespace orvx {
namespace {

// Frames the grabber branch may hold while BufferCB is busy; beyond that the oldest is dropped
// so the camera and the preview never wait for a snapshot being written.
constexpr guint kGrabberQueueFrames = 8;
// Pictures waiting for the decoder: the preview shows the newest, older ones may go.
constexpr guint kPictureQueueFrames = 2;

// A queue that keeps at most `frames` buffers and drops the oldest beyond that.
void MakeLeaky(GstElement* queue, guint frames) {
    g_object_set(queue, "max-size-buffers", frames, "max-size-bytes", 0u, "max-size-time",
                 guint64{0}, "leaky", 2 /* downstream: drop the oldest */, nullptr);
}

bool IsDeliveredLayout(const GstStructure* s) {
    static const char* const kLayouts[] = {"YUY2", "YVYU", "UYVY", "I420", "YV12", "NV12", "NV21"};
    const gchar* format = gst_structure_get_string(s, "format");
    if (format == nullptr)
        return false;
    for (const char* layout : kLayouts) {
        if (g_strcmp0(format, layout) == 0)
            return true;
    }
    return false;
}

void ConfigureSink(GstElement* sink, GstCaps* caps, GstAppSinkCallbacks* callbacks, gpointer self) {
    if (caps != nullptr)
        gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
    // Not async: a sink whose branch passes no picture (nobody looks) must not hold the graph
    // in its preroll, which would stop the camera's thread at the recording's sink.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), callbacks, self, nullptr);
}

// Buffers reach element only while pass lets them (caps and other events always do).
void AddDropProbe(GstElement* element, GstPadProbeCallback pass, gpointer self) {
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, pass, self, nullptr);
    gst_object_unref(pad);
}

}  // namespace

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
    std::string device;
    {
        std::lock_guard guard(presentLock_);
        device = runningPath_;
        runningPath_.clear();
    }
    if (pipeline_ != nullptr) {
        // Waits for the streaming threads, so no callback runs on a released graph.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    }
    const std::shared_ptr<VideoSurface> surface = CurrentSurface();
    if (surface && running_)
        surface->SetVisible(false);
    cameraForErrors_.store(nullptr);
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
    if (running_) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - streamStarted_)
                .count();
        std::fprintf(stderr, "orvx: usb stream %s (%s): frames received %llu, seconds %.1f\n",
                     device.c_str(), WideToAnsi(runningLabel_).c_str(),
                     static_cast<unsigned long long>(framesCaptured_.load()), seconds);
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
        return kUsbNoGraph;
    {
        std::lock_guard guard(failureLock_);
        cameraFailure_.reset();
    }
    GstElement* camera = nullptr;
    const UsbResult bound = BindDevice(deviceIndex, &camera);
    if (!UsbSucceeded(bound))
        return bound;
    if (camera == nullptr)
        return kUsbMissingInput;  // no device matched: nothing to add
    captureFilter_ = camera;
    cameraForErrors_.store(GST_OBJECT(captureFilter_));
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
        return kUsbFailed;
    }
    if (chosen_.caps) {
        remembered_.devicePath = chosen_.devicePath;
        remembered_.label = chosen_.label;
        remembered_.caps.reset(gst_caps_copy(chosen_.caps.get()));
    }
    runningLabel_ = chosen_.label;
    running_ = true;
    streamStarted_ = std::chrono::steady_clock::now();
    if (streamStartedHook_) {
        std::string path;
        {
            std::lock_guard guard(presentLock_);
            path = runningPath_;
        }
        streamStartedHook_(path);
    }
    return kUsbOk;
}

UsbCapture::FormatPlan UsbCapture::PlanFormat(GstCaps* format) {
    FormatPlan plan;
    if (format == nullptr)
        return plan;
    const GstStructure* s = gst_caps_get_structure(format, 0);
    plan.isJpeg = gst_structure_has_name(s, "image/jpeg");
    plan.recordAsDelivered = plan.isJpeg || IsDeliveredLayout(s);
    int32_t w = 0, h = 0;
    if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
        // The recording's header must describe the frames that really arrive.
        currentWidth = w;
        currentHeight = h;
        SampleGrabberCallback::Instance().width.store(w);
        SampleGrabberCallback::Instance().height.store(-h);
    }
    return plan;
}

// Makes an element and puts it into the pipeline (which owns it). nullptr when the factory is
// missing.
GstElement* UsbCapture::AddElement(const char* factory, const char* name) {
    GstElement* element = gst_element_factory_make(factory, name);
    if (element != nullptr)
        gst_bin_add(GST_BIN(pipeline_), element);
    return element;
}

UsbResult UsbCapture::BuildBranches(GstCaps* format) {
    SampleGrabberCallback::Instance().bitCount.store(32);
    const FormatPlan plan = PlanFormat(format);
    capturesJpeg_.store(plan.isJpeg);
    endsAtRecording_.store(!picturesWanted_ && plan.recordAsDelivered);
    GstElement* split = nullptr;
    UsbResult result = AddCameraSplit(format, plan, &split);
    if (result != kUsbOk || endsAtRecording_.load())
        return result;
    result = AddRecordingBranch(split, plan);
    if (result == kUsbOk && picturesWanted_)
        result = AddPictureBranches(split, plan);
    return result;
}

// camera ! capsfilter(format) ! tee, counting the frames the camera delivers and taking those
// recorded as delivered. When nothing follows the recording, a sink that takes no frame stands
// in for the tee (the probe keeps the frames from it) and *split comes back null.
UsbResult UsbCapture::AddCameraSplit(GstCaps* format, const FormatPlan& plan, GstElement** split) {
    formatFilter_ = AddElement("capsfilter", "format");
    *split = endsAtRecording_.load() ? AddElement("fakesink", "camera end")
                                     : AddElement("tee", "camera split");
    if (formatFilter_ != nullptr)
        gst_object_ref(formatFilter_);  // the member keeps its own reference
    if (formatFilter_ == nullptr || *split == nullptr)
        return kUsbElementMissing;
    if (format != nullptr)
        g_object_set(formatFilter_, "caps", format, nullptr);
    if (endsAtRecording_.load())
        g_object_set(*split, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    if (!gst_element_link_many(captureFilter_, formatFilter_, *split, nullptr))
        return kUsbLinkFailed;
    if (endsAtRecording_.load())
        *split = nullptr;
    framesCaptured_.store(0);
    framesGrabbed_.store(0);
    GstPad* pad = gst_element_get_static_pad(formatFilter_, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        plan.recordAsDelivered ? &UsbCapture::CountAndRecordCaptured : &UsbCapture::CountCaptured,
        this, nullptr);
    gst_object_unref(pad);
    return kUsbOk;
}

// Raw formats the encoder cannot read as they are, converted to I420 for the recorder. (The
// camera split takes pictures and the raw layouts the encoder reads straight from the camera.)
UsbResult UsbCapture::AddRecordingBranch(GstElement* split, const FormatPlan& plan) {
    if (plan.recordAsDelivered)
        return kUsbOk;
    GstElement* convert = AddElement("videoconvert", "recording convert");
    GstElement* recorder = AddElement("appsink", "Picture Recorder");
    if (convert == nullptr || recorder == nullptr)
        return kUsbElementMissing;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &UsbCapture::OnRecorderSample;
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420");
    ConfigureSink(recorder, caps, &callbacks, this);
    gst_caps_unref(caps);
    AddDropProbe(convert, &UsbCapture::PassWhileRecording, this);
    return gst_element_link_many(split, convert, recorder, nullptr) ? kUsbOk : kUsbLinkFailed;
}

// Decoded BGRx pictures for the preview and the bitmap snapshots, passed only while wanted. An
// MJPEG camera's preview takes the pictures undecoded straight from the camera split, so the
// surface decodes them at the size it draws (VideoSurface::PresentJpeg); its decoded branch then
// runs only for a pending snapshot.
UsbResult UsbCapture::AddPictureBranches(GstElement* split, const FormatPlan& plan) {
    GstElement* pictureQueue = AddElement("queue", "picture queue");
    GstElement* decoder = plan.isJpeg ? AddElement("jpegdec", "decoder") : nullptr;
    GstElement* convert = AddElement("videoconvert", "convert");
    GstElement* bgrx = AddElement("capsfilter", "bgrx");
    GstElement* pictureSplit = AddElement("tee", "picture split");
    GstElement* grabberQueue = AddElement("queue", "grabber queue");
    const bool withPreview = previewWanted_;
    GstElement* previewQueue = withPreview ? AddElement("queue", "preview queue") : nullptr;
    sampleGrabber_ = AddElement("appsink", "Sample Grabber");
    videoRenderer_ = withPreview ? AddElement("appsink", "Video Renderer") : nullptr;
    // The members keep their own references (TearDownGraph drops them).
    for (GstElement* e : {sampleGrabber_, videoRenderer_}) {
        if (e != nullptr)
            gst_object_ref(e);
    }
    for (GstElement* e :
         {pictureQueue, convert, bgrx, pictureSplit, grabberQueue, sampleGrabber_}) {
        if (e == nullptr)
            return kUsbElementMissing;
    }
    if (withPreview && (previewQueue == nullptr || videoRenderer_ == nullptr))
        return kUsbElementMissing;
    if (plan.isJpeg && decoder == nullptr)
        return kUsbElementMissing;
    previewTakesJpeg_.store(plan.isJpeg);

    MakeLeaky(pictureQueue, kPictureQueueFrames);
    MakeLeaky(grabberQueue, kGrabberQueueFrames);
    // Nearest chroma and no dithering: the frames are shown or written as bitmaps, and the full
    // resampler costs a third of the conversion.
    gst_util_set_object_arg(G_OBJECT(convert), "chroma-mode", "none");
    gst_util_set_object_arg(G_OBJECT(convert), "dither", "none");
    GstCaps* bgrxCaps = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(bgrx, "caps", bgrxCaps, nullptr);
    GstAppSinkCallbacks grabberCallbacks{};
    grabberCallbacks.new_sample = &UsbCapture::OnGrabberSample;
    ConfigureSink(sampleGrabber_, bgrxCaps, &grabberCallbacks, this);
    if (withPreview) {
        MakeLeaky(previewQueue, 2);
        GstAppSinkCallbacks previewCallbacks{};
        previewCallbacks.new_sample =
            plan.isJpeg ? &UsbCapture::OnPreviewJpegSample : &UsbCapture::OnPreviewSample;
        GstCaps* jpegCaps = gst_caps_from_string("image/jpeg");
        ConfigureSink(videoRenderer_, plan.isJpeg ? jpegCaps : bgrxCaps, &previewCallbacks, this);
        gst_caps_unref(jpegCaps);
        gst_app_sink_set_max_buffers(GST_APP_SINK(videoRenderer_), 1);
        gst_app_sink_set_drop(GST_APP_SINK(videoRenderer_), TRUE);
    }
    gst_caps_unref(bgrxCaps);

    const bool linked =
        gst_element_link(split, pictureQueue) &&
        (decoder != nullptr ? gst_element_link_many(pictureQueue, decoder, convert, nullptr)
                            : gst_element_link(pictureQueue, convert)) &&
        gst_element_link_many(convert, bgrx, pictureSplit, nullptr) &&
        gst_element_link_many(pictureSplit, grabberQueue, sampleGrabber_, nullptr) &&
        (!withPreview || gst_element_link_many(plan.isJpeg ? split : pictureSplit, previewQueue,
                                               videoRenderer_, nullptr));
    if (!linked)
        return kUsbLinkFailed;
    AddDropProbe(pictureQueue, &UsbCapture::PassWantedPictures, this);
    return kUsbOk;
}

std::shared_ptr<VideoSurface> UsbCapture::CurrentSurface() const {
    std::lock_guard guard(targetsLock_);
    return surface_;
}

void UsbCapture::PlaceVideoWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    videoWidth_ = width;
    videoHeight_ = height;
    const std::shared_ptr<VideoSurface> surface = CurrentSurface();
    if (!surface)
        return;
    surface->SetRectangle(x, y, width, height);
    surface->SetVisible(true);
}

}  // namespace orvx
