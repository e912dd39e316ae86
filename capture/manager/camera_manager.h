// CameraManager: the one place through which the viewer drives whichever camera is active.
// It holds the USB engine and the WiFi client side by side, remembers the active source, the
// chosen USB device and format, and dispatches preview, format change, recording, snapshot and
// resize to the active source.
//
// What it uses of the program around it comes in a CameraHost at construction: where USB
// recordings go, the lock of WiFi resolution requests and the picture folder.
//
// Owner thread: every operation runs on the thread that created the object (the UI thread in
// the viewer), except sourceKind, which any thread may read and write (atomic), and
// RecordingState and LastSnapshot, which read state the engines guard themselves. A WiFi
// format change runs on a short-lived thread of its own that holds the host's resolution lock
// for the whole request, so requests from this manager and from anyone else holding the lock
// run one at a time; the destructor joins those threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "capture/manager/source_kind.h"
#include "capture/usb/usb_capture.h"
#include "capture/usb/usb_recording_target.h"
#include "media/recording_status.h"
#include "media/snapshot_result.h"
#include "wifi/http_mjpeg_data.h"

namespace orvx {

// What the manager uses of the program that owns it (the viewer fills it from Application).
// Everything referenced outlives the manager.
struct CameraHost {
    // Where USB recordings go (the program finalises it when it ends).
    UsbRecordingTarget usbRecording;
    // Held by a WiFi set-resolution request for its whole run: one request at a time.
    std::mutex& resolutionLock;
    // The folder snapshots are written to, asked at each snapshot (UI thread).
    std::function<std::u16string()> pictureFolder;
};

// The camera as the viewer records it beside what it takes.
struct CameraIdentity {
    std::u16string name;  // USB: the device's name; WiFi: its "device_name"; "" when unknown
    int32_t width = 0;    // the picture size the camera runs at; 0 when unknown
    int32_t height = 0;
};

// A WiFi camera's identity from what its client loaded (LoadCameraInfo, SelectResolution):
// the "device_name" of its current resolution (of any, when none is current) and the size it
// runs at. Any thread.
CameraIdentity WifiCameraIdentity(const CHttpMjpegData& wifi);

class CameraManager {
public:
    explicit CameraManager(CameraHost host);
    // wifiBaseUrl: the WiFi camera's "http://host:port" (see CHttpMjpegData).
    CameraManager(CameraHost host, std::string wifiBaseUrl);
    // Waits for running format-change threads; then the WiFi client and the USB engine end
    // (the engine finishes a USB recording and tears its graph down).
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    // USB: usb.Start(deviceIndex, width, height), true only for kUsbOk. WiFi: restarts the
    // stream, true. No camera: false.
    bool StartPreview(int32_t deviceIndex, int32_t width, int32_t height);

    // Stores label in formatLabel. USB: rebuilds the graph with that format in the picture's
    // last rectangle (usb.StartWithFormat) and returns its result. WiFi: asks the camera for
    // the resolution on a thread of its own (not waited for) and returns kUsbOk. No camera:
    // kUsbOk with only the label stored.
    UsbResult ChangeFormat(const std::u16string& label);

    // path: the full AVI path. USB: usb.StartUsbRecording(path) (0, or -1 when no recording
    // could start). WiFi: the client's StartRecording (0). No camera: -1, nothing happens.
    int StartRecording(const std::u16string& path);
    // The same, with the cause when no recording started: no camera, the frame size not known
    // yet, a file that cannot be created (read-only or full folder, ...).
    Outcome BeginRecording(const std::u16string& path);
    // What the recording of source (SourceKind::Usb or SourceKind::Wifi) has written, and why it
    // ended when it ended on its own (a failed write). The source is named rather than taken from
    // sourceKind, so a recording can be accounted for after its camera stopped being active.
    RecordingStatus RecordingState(SourceKind source) const;
    // The argument is not used. USB: usb.EndUsbRecording() (frames handed over are written,
    // then the recording is finalised); WiFi: the client's StopRecording; both 0 and harmless
    // when nothing records. No camera: -1.
    int StopRecording(const std::u16string& path = {});

    // USB: the next frame is written as a bitmap into the picture folder (a request made while
    // no graph runs waits for the next graph). WiFi: the next picture is written (turned as
    // SetOrientation says) to
    // WifiSnapshotPath(). No camera: nothing.
    void TakeSnapshot();

    // How the active source's last snapshot request ended (sequence 0: none has yet).
    SnapshotResult LastSnapshot() const;

    // The active camera's name and picture size (USB: the chosen device and the format its
    // graph runs with; WiFi: what getInfo said and the resolution selected since). No camera:
    // an empty identity.
    CameraIdentity ActiveCamera() const;
    // How both sources turn recorded and snapshot pictures from the next frame on (usb and
    // wifi SetOrientation; the live picture is turned where it is drawn). Any thread.
    void SetOrientation(Orientation orientation);

    // USB only, with a graph: places the picture at (0, 0, width, height). Otherwise nothing.
    void ResizeVideo(int32_t width, int32_t height);

    // The WiFi snapshot path for now: picture folder + "/%04i-%02i-%02i-%02i-%02i-%02i-%03i.jpg";
    // the folder is created (one level, result ignored).
    std::u16string WifiSnapshotPath() const;

    const CameraHost host;
    std::atomic<SourceKind> sourceKind{SourceKind::None};
    UsbCapture usb;  // constructed first, destroyed last
    CHttpMjpegData wifi;
    int32_t selectedDevice = 0;
    std::u16string formatLabel;

private:
    void JoinFinishedFormatThreads(bool all);

    std::mutex threadsLock_;  // guards formatThreads_
    struct FormatThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<FormatThread> formatThreads_;
};

}  // namespace orvx
