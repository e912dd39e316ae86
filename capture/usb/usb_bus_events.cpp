// UsbCapture: events of the graph's bus and of the device monitor. The bus handlers run on
// GStreamer's threads and only note and post; HandleGraphEvents does the work on the owner
// thread.
#include <cstdio>
#include <cstring>
#include <string>

#include "capture/usb/usb_capture.h"

namespace orvx {

namespace {

bool Contains(const gchar* text, const char* part) {
    return text != nullptr && std::strstr(text, part) != nullptr;
}

// The camera's error as the user should read it. v4l2src reports a node held by another
// program as a busy resource (S_FMT or REQBUFS answered EBUSY) and one the user may not open
// as an open error whose debug text carries the system's "Permission denied".
Failure CameraFailureOf(const GError* error, const gchar* debug, const std::string& device) {
    Failure failure;
    failure.subject = device.empty() ? "the camera" : device;
    failure.source = FailureSource::GStreamer;
    failure.detail = debug != nullptr ? debug : "";
    const std::string message = error->message != nullptr ? error->message : "";
    const bool denied =
        error->domain == GST_RESOURCE_ERROR &&
        (error->code == GST_RESOURCE_ERROR_NOT_AUTHORIZED ||
         ((error->code == GST_RESOURCE_ERROR_OPEN_READ_WRITE ||
           error->code == GST_RESOURCE_ERROR_OPEN_READ) &&
          (Contains(debug, "Permission denied") || Contains(debug, "Operation not permitted"))));
    if (error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_BUSY) {
        failure.action = "use";
        failure.code = UsbCapture::kCameraBusy;
        failure.cause = "the camera is in use by another program (" + message +
                        "); close the other program and try again";
    } else if (denied) {
        failure.action = "open";
        failure.code = UsbCapture::kCameraDenied;
        failure.cause =
            "you have no permission to use the camera (" + message +
            "); add your user to the \"video\" group (sudo adduser $USER video) and log in "
            "again";
    } else {
        failure.action = "read from";
        failure.code = UsbCapture::kCameraOther;
        failure.cause = message;
    }
    return failure;
}

}  // namespace

GstBusSyncReply UsbCapture::OnGraphMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    // Noted here, on the posting thread: a start that fails tears the graph down, and its bus
    // with the message, before HandleGraphEvents could read it.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        self->NoteCameraError(message);
    self->PostGraphEvent();
    return GST_BUS_PASS;  // kept on the bus for HandleGraphEvents
}

void UsbCapture::NoteCameraError(GstMessage* message) {
    GstObject* camera = cameraForErrors_.load();
    GstObject* source = GST_MESSAGE_SRC(message);
    if (camera == nullptr || source == nullptr ||
        (source != camera && !gst_object_has_as_ancestor(source, camera))) {
        return;
    }
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string device;
    {
        std::lock_guard guard(presentLock_);
        device = runningPath_;
    }
    if (error != nullptr) {
        Failure failure = CameraFailureOf(error, debug, device);
        std::lock_guard guard(failureLock_);
        if (!cameraFailure_)
            cameraFailure_ = std::move(failure);  // the first error is the cause
    }
    g_free(debug);
    if (error != nullptr)
        g_error_free(error);
}

Outcome UsbCapture::CameraFailure() const {
    std::lock_guard guard(failureLock_);
    return cameraFailure_;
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
    Post(UsbEvent::DeviceLost);
}

// "orvx: usb /dev/video0: error from v4l2src0: Could not read from resource. (debug text)"
void UsbCapture::LogBusProblem(GstMessage* message) const {
    GError* error = nullptr;
    gchar* debug = nullptr;
    const bool isError = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
    if (isError) {
        gst_message_parse_error(message, &error, &debug);
    } else {
        gst_message_parse_warning(message, &error, &debug);
    }
    gchar* element = GST_MESSAGE_SRC(message) != nullptr
                         ? gst_object_get_path_string(GST_MESSAGE_SRC(message))
                         : nullptr;
    std::string device;
    {
        std::lock_guard guard(presentLock_);
        device = runningPath_;
    }
    std::fprintf(stderr, "orvx: usb %s: %s from %s: %s%s%s%s\n",
                 device.empty() ? "graph" : device.c_str(), isError ? "error" : "warning",
                 element != nullptr ? element : "?",
                 error != nullptr ? error->message : "(no message)", debug != nullptr ? " (" : "",
                 debug != nullptr ? debug : "", debug != nullptr ? ")" : "");
    g_free(element);
    g_free(debug);
    if (error != nullptr)
        g_error_free(error);
}

void UsbCapture::HandleGraphEvents() {
    graphEventPosted_.store(false);
    if (bus_ == nullptr)
        return;
    while (GstMessage* message = gst_bus_pop(bus_)) {
        switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_WARNING:
                LogBusProblem(message);
                break;
            case GST_MESSAGE_ERROR: {
                LogBusProblem(message);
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

GstBusSyncReply UsbCapture::OnMonitorMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<UsbCapture*>(data);
    // Device messages are extended types: compare exactly.
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type != GST_MESSAGE_DEVICE_ADDED && type != GST_MESSAGE_DEVICE_REMOVED) {
        return GST_BUS_DROP;
    }
    GstDevice* device = nullptr;
    if (type == GST_MESSAGE_DEVICE_ADDED) {
        gst_message_parse_device_added(message, &device);
    } else {
        gst_message_parse_device_removed(message, &device);
    }
    const std::string path = DevicePathOf(device);
    gst_object_unref(device);
    bool arrival = false;
    bool runningRemoved = false;
    {
        std::lock_guard guard(self->presentLock_);
        if (type == GST_MESSAGE_DEVICE_ADDED) {
            arrival = self->presentPaths_.insert(path).second && self->watchArmed_;
        } else {
            self->presentPaths_.erase(path);
            runningRemoved = !path.empty() && path == self->runningPath_;
        }
    }
    if (arrival)
        self->Post(UsbEvent::DeviceArrival);
    if (runningRemoved) {
        self->runningDeviceRemoved_.store(true);
        self->PostGraphEvent();
    }
    return GST_BUS_DROP;
}

}  // namespace orvx
