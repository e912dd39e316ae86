// UsbCapture: the USB camera engine. It lists the video sources of the GStreamer device
// monitor, binds the chosen one, lists and applies its formats, and runs the capture graph
//
//   camera ! capsfilter(format) ! tee "camera split"
//     split. ! [videoconvert ! I420] ! appsink "Picture Recorder"    -> UsbRecorder
//     split. ! queue "picture queue" ! [jpegdec] ! videoconvert ! BGRx ! tee "picture split"
//         picture split. ! queue ! appsink "Sample Grabber"  -> SampleGrabberCallback::BufferCB
//         picture split. ! queue ! appsink "Video Renderer"  -> VideoSurface::PresentFrame
//
// The recording takes the camera's own frames before any decoder: an MJPEG camera's pictures
// are stored byte for byte, raw frames are encoded from their YUV planes (usb_recorder.h).
// Pictures are decoded and converted only while someone looks at them: a video surface is set
// or a bitmap snapshot is pending.
//
// Owner thread: every member function runs on the thread that created the object (the UI
// thread in the viewer), except where a comment says otherwise. Notifications go up as
// UsbEvent values through the event target (usb_events.h), which may be called from
// GStreamer's threads and must only queue the event for the owner thread.
// Results are UsbResult codes (usb_results.h); a failure never leaves a half-built graph:
// a failed start tears its graph down and makes a fresh one, so the next start can succeed.
//
// Files: usb_capture.cpp (life, targets, recording and snapshot results), usb_devices.cpp
// (device list, binding, formats), usb_graph.cpp (graph and branches), usb_frames.cpp (frame
// callbacks), usb_bus_events.cpp (graph and monitor events).
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/failure.h"
#include "base/video_format.h"
#include "capture/usb/usb_events.h"
#include "capture/usb/usb_formats.h"
#include "capture/usb/usb_recorder.h"
#include "capture/usb/usb_recording_target.h"
#include "capture/usb/usb_results.h"
#include "capture/usb/video_surface.h"
#include "media/orientation.h"
#include "media/recording_status.h"
#include "media/snapshot_result.h"

namespace orvx {

class UsbCapture {
public:
    // Initialises GStreamer when needed and makes an empty graph. Devices are read lazily, so
    // device providers registered before the first enumeration are seen. recording: where USB
    // recordings go (usb_recording_target.h); it outlives the engine.
    explicit UsbCapture(UsbRecordingTarget recording);
    // Ends a USB recording that may still run, tears the graph down, stops the device watch.
    ~UsbCapture();
    UsbCapture(const UsbCapture&) = delete;
    UsbCapture& operator=(const UsbCapture&) = delete;

    // The owner sets these before the first start (the event target may be called from any
    // thread until the object is destroyed or the target replaced; it must not block on the
    // owner thread). An empty target drops the events; no surface: pictures are not decoded.
    void SetEventTarget(UsbEventTarget target);
    void SetVideoSurface(std::shared_ptr<VideoSurface> surface);
    // For a program that never shows the picture (the command-line tool): graphs built from
    // now on have no preview branch, which would hand every frame to a thread of its own for
    // nothing. Snapshots and recordings are as before.
    void LeaveOutPreview() { previewWanted_ = false; }
    // For a program that only records (the command-line tool's record): graphs built from now
    // on have no preview and no snapshot branch either; a format recorded as the camera
    // delivers it ends at the recording (the frame's buffer goes back to the camera as soon as
    // it is written), others keep their conversion for the recording. Snapshots are not taken.
    void LeaveOutPictures() {
        previewWanted_ = false;
        picturesWanted_ = false;
    }
    // Called on the owner thread each time a start succeeded (a start, a format change, a
    // camera switched or plugged back), with the running camera's node ("/dev/video2"): the
    // viewer sets the camera's remembered picture controls there. Empty: nothing is called.
    void SetStreamStartedHook(std::function<void(const std::string& devicePath)> hook) {
        streamStartedHook_ = std::move(hook);
    }

    // Starts watching for arrivals (done by EnumerateDevices too). false when GStreamer has no
    // device monitor for video sources.
    bool StartDeviceWatch();

    // Rebuilds devices and deviceCount in the monitor's order. kUsbNotFound when there is no
    // video source, kUsbFailed when the monitor cannot start, kUsbNothingMore when the list ran to
    // its end. A source without properties is skipped (its index is not used up).
    UsbResult EnumerateDevices();

    // Creates the element of device index: the source whose path equals the stored
    // devicePath when index is in devices, else the source at that position. kUsbOk with
    // *filter set (a full reference); kUsbNothingMore and *filter untouched when none matched.
    UsbResult BindDevice(int32_t index, GstElement** filter);

    // Adds the bound device's capabilities to formats (never empties it); the first one is
    // current. Sets currentWidth/currentHeight from the first one. Nothing without a bound
    // device.
    void EnumerateFormats();

    // Chooses the capability of formats[label] for the bound device: the first exact match
    // (size, bit count, fps, maxFps) anywhere in the list, which also sets currentWidth/
    // currentHeight; else the first loose match (size and subtype). kUsbOk exact, kUsbNothingMore
    // loose, kUsbNotFound when the label is unknown or nothing matches: the device keeps its
    // format.
    UsbResult ApplyFormat(const std::u16string& label);

    void NewGraph();
    void TearDownGraph();

    // Builds and runs the graph for device deviceIndex in the device's current format (the
    // one applied last to this device, else its first capability), lists its formats and
    // places the picture at (0, 0, width, height). kUsbOk or the first failure.
    UsbResult Start(int32_t deviceIndex, int32_t width, int32_t height);
    // The same with the format of label applied (ApplyFormat) instead of listing formats,
    // the picture placed at (x, y).
    UsbResult StartWithFormat(int32_t deviceIndex, const std::u16string& label, int32_t x,
                              int32_t y, int32_t width, int32_t height);

    // Tells the surface its rectangle and shows it. Nothing without a surface.
    void PlaceVideoWindow(int32_t x, int32_t y, int32_t width, int32_t height);

    // Drains the graph's bus without waiting: sends UsbEvent::DeviceLost once when the running
    // camera reported a resource error or the monitor reported it removed; logs errors and
    // warnings (element, message, debug text, device) on standard error; dumps the graph when
    // it reaches PLAYING (GST_DEBUG_DUMP_DOT_DIR). Tests call it in a loop instead of a main
    // loop.
    void HandleGraphEvents();

    // The USB branch of CameraManager::StartRecording: ends a running USB recording, then
    // records into path (UTF-16) at currentWidth x currentHeight (a file per frame size, see
    // usb_recorder.h), its provisional header at the running format's rate, and sets the
    // target's recording flag. The failure, with its cause, when
    // the frame size is not known yet or the file cannot be created; then nothing records.
    Outcome BeginUsbRecording(const std::u16string& path);
    // Writes the frames already handed over, then ends the recording
    // (UsbRecordingTarget::Stop) and prints its summary line. Harmless when none runs.
    void EndUsbRecording();
    // Files, frames written and dropped of the current or last recording, and why it could not
    // start or ended early. Any thread.
    RecordingStatus UsbRecordingState() const;
    // BeginUsbRecording as 0, or -1 on failure (the cause is in UsbRecordingState()).
    int StartUsbRecording(const std::u16string& path);
    // Every recording write counts as slow (UsbRecorder::SetSlowWriteForTesting).
    void TakeWritesAsSlowForTesting() { recorder_.SetSlowWriteForTesting({}); }

    // How recordings and bitmap snapshots turn the camera's pictures from the next frame on
    // (an upright orientation stores them as the camera sent them). A recording's header
    // gives the turned size. The live picture is turned where it is drawn. Any thread.
    void SetOrientation(Orientation orientation);
    Orientation CurrentOrientation() const;

    // How the last bitmap snapshot request ended (SampleGrabberCallback). Any thread.
    SnapshotResult LastSnapshot() const;

    // Why the camera of the last start failed or stopped, from its element's first error since
    // that start: a camera held by another program ("in use by another program", code
    // kCameraBusy), one the user may not open (the cause says how to get access, code
    // kCameraDenied), else the element's own message (a read error when it was pulled). None
    // while the camera works. Any thread.
    Outcome CameraFailure() const;
    static constexpr int kCameraBusy = 1;
    static constexpr int kCameraDenied = 2;
    static constexpr int kCameraOther = 3;

    bool running() const { return running_; }
    bool HasGraph() const { return pipeline_ != nullptr; }
    std::string GraphName() const;        // "FilterGraph <address> pid <pid>", "" without
    std::u16string RunningLabel() const;  // label of the format the graph runs with
    // The picture's rectangle as placed last (for CameraManager::ChangeFormat).
    int32_t VideoWidth() const { return videoWidth_; }
    int32_t VideoHeight() const { return videoHeight_; }
    // Frames the camera delivered in the running graph, and frames the grabber branch handed
    // to BufferCB (only while pictures are wanted). Any thread.
    uint64_t FramesCaptured() const { return framesCaptured_.load(); }
    uint64_t FramesGrabbed() const { return framesGrabbed_.load(); }

    DeviceMap devices;
    int32_t deviceCount = 0;
    FormatMap formats;
    int32_t currentWidth = 0;
    int32_t currentHeight = 0;

private:
    struct RememberedFormat {
        std::string devicePath;
        std::u16string label;
        CapsPtr caps;
    };

    // What the chosen format means for the graph's branches.
    struct FormatPlan {
        bool isJpeg = false;
        bool recordAsDelivered = false;  // raw layout the encoder reads (else convert to I420)
    };

    UsbResult StartGraph(int32_t deviceIndex, const std::u16string* label, int32_t x, int32_t y,
                         int32_t width, int32_t height);
    // BuildBranches in steps; each returns kUsbOk or the failure, elements it made are in the
    // pipeline (torn down with it).
    UsbResult BuildBranches(GstCaps* format);
    FormatPlan PlanFormat(GstCaps* format);
    GstElement* AddElement(const char* factory, const char* name);
    UsbResult AddCameraSplit(GstCaps* format, const FormatPlan& plan, GstElement** split);
    UsbResult AddRecordingBranch(GstElement* split, const FormatPlan& plan);
    UsbResult AddPictureBranches(GstElement* split, const FormatPlan& plan);
    void ChooseDefaultFormat();
    void FailStart();
    // The preview's surface as set now (any thread); null when none.
    std::shared_ptr<VideoSurface> CurrentSurface() const;
    void Post(UsbEvent event);
    void PostGraphEvent();
    void ReportLoss();
    void NoteCameraError(GstMessage* message);
    bool EnsureMonitor();
    bool IsFromCamera(GstMessage* message) const;
    void LogBusProblem(GstMessage* message) const;
    bool WantsPictures() const;

    static GstBusSyncReply OnGraphMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstBusSyncReply OnMonitorMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstFlowReturn OnRecorderSample(GstAppSink* sink, gpointer self);
    static GstFlowReturn OnGrabberSample(GstAppSink* sink, gpointer self);
    static GstFlowReturn OnPreviewSample(GstAppSink* sink, gpointer self);
    static GstFlowReturn OnPreviewJpegSample(GstAppSink* sink, gpointer self);
    static GstPadProbeReturn CountCaptured(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn CountAndRecordCaptured(GstPad* pad, GstPadProbeInfo* info,
                                                    gpointer self);
    static GstPadProbeReturn PassWantedPictures(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn PassWhileRecording(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    void SubmitForRecording(GstSample* sample);

    // The graph (owner thread).
    GstElement* pipeline_ = nullptr;  // the "filter graph"
    GstBus* bus_ = nullptr;
    GstElement* captureFilter_ = nullptr;  // the camera's element
    GstDevice* boundDevice_ = nullptr;     // the device captureFilter_ came from
    GstElement* formatFilter_ = nullptr;   // capsfilter choosing the camera's format
    GstElement* sampleGrabber_ = nullptr;  // appsink of the grabber branch
    GstElement* videoRenderer_ = nullptr;  // appsink of the preview branch
    bool running_ = false;
    bool lossReported_ = false;
    bool previewWanted_ = true;
    bool picturesWanted_ = true;
    std::u16string runningLabel_;
    int32_t videoWidth_ = 0;
    int32_t videoHeight_ = 0;

    // The format chosen for the next build and the one remembered per device (owner thread).
    RememberedFormat chosen_;
    RememberedFormat remembered_;

    // Device watch. presentLock_ guards presentPaths_, runningPath_ and watchArmed_, which the
    // monitor's bus handler reads on GStreamer's threads.
    GstDeviceMonitor* monitor_ = nullptr;
    bool monitorStarted_ = false;
    mutable std::mutex presentLock_;
    std::set<std::string> presentPaths_;
    std::string runningPath_;
    bool watchArmed_ = false;

    // Crossing threads.
    std::atomic<bool> graphEventPosted_{false};
    std::atomic<bool> runningDeviceRemoved_{false};
    std::atomic<uint64_t> framesCaptured_{0};
    std::atomic<uint64_t> framesGrabbed_{0};
    std::atomic<bool> hasSurface_{false};
    // The preview takes the camera's MJPEG pictures, not the decoded branch's frames.
    std::atomic<bool> previewTakesJpeg_{false};
    // Set while the graph is built: the camera's frames are MJPEG pictures; nothing follows the
    // recording (LeaveOutPictures).
    std::atomic<bool> capturesJpeg_{false};
    std::atomic<bool> endsAtRecording_{false};
    mutable std::mutex failureLock_;  // guards cameraFailure_, set on GStreamer's threads
    Outcome cameraFailure_;
    // captureFilter_ for the bus handler on GStreamer's threads (not owned; null without one).
    std::atomic<GstObject*> cameraForErrors_{nullptr};
    mutable std::mutex targetsLock_;  // guards the two shared pointers below
    std::shared_ptr<const UsbEventTarget> events_;
    std::shared_ptr<VideoSurface> surface_;
    std::chrono::steady_clock::time_point streamStarted_;
    mutable std::mutex orientationLock_;  // guards orientation_
    Orientation orientation_;
    std::function<void(const std::string& devicePath)> streamStartedHook_;  // owner thread
    const UsbRecordingTarget recordingTarget_;  // its flag is read on the streaming thread

    // Declared last: destroyed first, so its workers end before the graph goes.
    UsbRecorder recorder_;
};

}  // namespace orvx
