// UsbCapture: its life, its targets, and the results of recordings and snapshots.
#include "capture/usb/usb_capture.h"

#include <cerrno>

#include "base/text.h"
#include "capture/usb/sample_grabber_callback.h"

namespace orvx {

// GStreamer is initialised only if nothing has done so yet, and the first graph is built at once.
UsbCapture::UsbCapture(UsbRecordingTarget recording)
    : recordingTarget_(recording), recorder_(recording) {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    NewGraph();
}

// The recording is ended while the graph still exists, and only then is the graph torn down. The
// monitor's sync handler is cleared before its last reference is dropped, so its bus no longer
// calls OnMonitorMessage with this object.
UsbCapture::~UsbCapture() {
    EndUsbRecording();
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

void UsbCapture::SetEventTarget(UsbEventTarget target) {
    // Wrapping the callback in a shared pointer lets Post copy it under the lock and call it
    // outside. A concurrent SetEventTarget then cannot destroy it mid-call, and an empty target
    // becomes null.
    auto shared = target ? std::make_shared<const UsbEventTarget>(std::move(target)) : nullptr;
    std::lock_guard guard(targetsLock_);
    events_ = std::move(shared);
}

void UsbCapture::SetVideoSurface(std::shared_ptr<VideoSurface> surface) {
    std::lock_guard guard(targetsLock_);
    // hasSurface_ lets other threads test for a surface without taking targetsLock_.
    hasSurface_.store(surface != nullptr);
    surface_ = std::move(surface);
}

void UsbCapture::Post(UsbEvent event) {
    std::shared_ptr<const UsbEventTarget> target;
    {
        std::lock_guard guard(targetsLock_);
        target = events_;
    }
    if (target)
        (*target)(event);
}

// One GraphEvent until the owner drains the events, however many messages arrive.
void UsbCapture::PostGraphEvent() {
    if (!graphEventPosted_.exchange(true))
        Post(UsbEvent::GraphEvent);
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

Outcome UsbCapture::BeginUsbRecording(const std::u16string& path) {
    const auto running = formats.find(RunningLabel());
    // With no running format found, the frame rate passed on is 0.0.
    const double cameraFps = running != formats.end() ? running->second.fps : 0.0;
    // The header gives the turned size from the start; the pictures' own frame headers then
    // confirm it.
    const bool swapped = SwapsSides(recorder_.Turn());
    // When the turn swaps sides, a 640 x 480 camera is recorded as 480 x 640.
    return recorder_.Begin(path, swapped ? currentHeight : currentWidth,
                           swapped ? currentWidth : currentHeight, cameraFps);
}

void UsbCapture::SetOrientation(Orientation orientation) {
    {
        std::lock_guard guard(orientationLock_);
        orientation_ = Canonical(orientation);
    }
    recorder_.SetTurn(TurnOf(orientation));
    SampleGrabberCallback::Instance().snapshotTurn.store(TurnOf(orientation));
}

Orientation UsbCapture::CurrentOrientation() const {
    std::lock_guard guard(orientationLock_);
    return orientation_;
}

void UsbCapture::EndUsbRecording() {
    recorder_.End();
}

RecordingStatus UsbCapture::UsbRecordingState() const {
    return recorder_.Status();
}

int UsbCapture::StartUsbRecording(const std::u16string& path) {
    // An Outcome that holds a failure tests true, so a failure gives -1 and success gives 0.
    return BeginUsbRecording(path) ? -1 : 0;
}

SnapshotResult UsbCapture::LastSnapshot() const {
    const SampleGrabberCallback::SnapshotOutcome outcome =
        SampleGrabberCallback::Instance().LastSnapshot();
    SnapshotResult result;
    result.sequence = outcome.snapshotsServed;
    result.path = outcome.path;
    result.failure = outcome.failure;
    // A snapshot marked written reports no failure. sequence rises by one with each served
    // request, so callers can tell a new result from one they have already seen.
    if (outcome.written)
        result.failure.reset();
    return result;
}

}  // namespace orvx
