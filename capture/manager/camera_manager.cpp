/*
 * Passes each viewer request to the source that sourceKind names, either the USB capture engine
 * (usb) or the WiFi MJPEG client (wifi), and returns a fixed no-camera value when neither is
 * active. Each dispatching method reads sourceKind once per call, so a switch made on another
 * thread applies from the next call. A WiFi format change runs on its own named thread, which
 * holds the host's resolution lock for the request and sets a shared done flag at the end.
 * Finished threads are joined before a new one starts, and the destructor joins all of them.
 */
#include "capture/manager/camera_manager.h"

#include <sys/stat.h>

#include "base/named_thread.h"
#include "base/text.h"
#include "capture/usb/sample_grabber_callback.h"
#include "media/capture_names.h"

namespace orvx {

// Members are initialised in declaration order, and host comes before usb, so host.usbRecording is
// already moved in when usb is built from it.
CameraManager::CameraManager(CameraHost programHost)
    : host(std::move(programHost)), usb(host.usbRecording) {}

CameraManager::CameraManager(CameraHost programHost, std::string wifiBaseUrl)
    : host(std::move(programHost)), usb(host.usbRecording), wifi(std::move(wifiBaseUrl)) {}

CameraManager::~CameraManager() {
    // Passing true joins threads that are still running too, so no resolution request outlives
    // wifi and host, which it uses.
    JoinFinishedFormatThreads(true);
}

bool CameraManager::StartPreview(int32_t deviceIndex, int32_t width, int32_t height) {
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            return usb.Start(deviceIndex, width, height) == kUsbOk;
        case SourceKind::Wifi:
            // WiFi ignores the device index and the size; it only restarts its stream.
            wifi.Restart();
            return true;
        default:
            return false;
    }
}

UsbResult CameraManager::ChangeFormat(const std::u16string& label) {
    formatLabel = label;
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            // The current video width and height are passed with origin 0,0, so the rebuilt graph
            // keeps the picture's last rectangle.
            return usb.StartWithFormat(selectedDevice, label, 0, 0, usb.VideoWidth(),
                                       usb.VideoHeight());
        case SourceKind::Wifi: {
            // Joining finished threads first stops formatThreads_ from growing by one entry on
            // every WiFi format change.
            JoinFinishedFormatThreads(false);
            // The thread gets its own copy of the label: formatLabel may change meanwhile.
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::thread thread = StartNamedThread("orvx-wifi-size", [this, label, done] {
                {
                    std::lock_guard guard(host.resolutionLock);
                    wifi.SelectResolution(label);
                }
                done->store(true);
            });
            // The thread may finish before it is pushed; its flag is then already true, and the
            // next call joins it.
            std::lock_guard guard(threadsLock_);
            formatThreads_.push_back({std::move(thread), std::move(done)});
            return kUsbOk;
        }
        default:
            return kUsbOk;
    }
}

// Entries are moved out under threadsLock_ and joined after the lock is released, so a join
// waiting on a thread that holds resolutionLock never blocks other users of threadsLock_. Example:
// with three threads where only the second is done, all=false joins just the second.
void CameraManager::JoinFinishedFormatThreads(bool all) {
    std::vector<FormatThread> finished;
    {
        std::lock_guard guard(threadsLock_);
        for (auto it = formatThreads_.begin(); it != formatThreads_.end();) {
            if (all || it->done->load()) {
                finished.push_back(std::move(*it));
                it = formatThreads_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (FormatThread& entry : finished)
        entry.thread.join();
}

int CameraManager::StartRecording(const std::u16string& path) {
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            return usb.StartUsbRecording(path);
        case SourceKind::Wifi:
            return wifi.StartRecording(path);
        default:
            return -1;
    }
}

Outcome CameraManager::BeginRecording(const std::u16string& path) {
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            return usb.BeginUsbRecording(path);
        case SourceKind::Wifi:
            return wifi.BeginRecording(path);
        default:
            return FormatFailure("record", "", "no camera is connected");
    }
}

RecordingStatus CameraManager::RecordingState(SourceKind source) const {
    switch (source) {
        case SourceKind::Usb:
            return usb.UsbRecordingState();
        case SourceKind::Wifi:
            return wifi.RecordingState();
        default:
            return {};
    }
}

SnapshotResult CameraManager::LastSnapshot() const {
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            return usb.LastSnapshot();
        case SourceKind::Wifi:
            return wifi.LastSnapshot();
        default:
            return {};
    }
}

CameraIdentity WifiCameraIdentity(const CHttpMjpegData& wifi) {
    CameraIdentity camera;
    // Every entry of getInfo's reply carries the same name; the current one first.
    for (const auto& [label, format] : wifi.Resolutions()) {
        if (camera.name.empty() || format.isCurrent)
            camera.name = format.deviceName;
        if (format.isCurrent)
            break;
    }
    camera.width = wifi.m_width.load();
    camera.height = wifi.m_height.load();
    // A non-positive width or height zeroes both, so a half-known size is never reported.
    if (camera.width <= 0 || camera.height <= 0)
        camera.width = camera.height = 0;
    return camera;
}

CameraIdentity CameraManager::ActiveCamera() const {
    CameraIdentity camera;
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            // A selectedDevice missing from usb.devices leaves the name empty.
            if (const auto device = usb.devices.find(selectedDevice); device != usb.devices.end())
                camera.name = device->second.friendlyName;
            camera.width = usb.currentWidth;
            camera.height = usb.currentHeight;
            break;
        case SourceKind::Wifi:
            camera = WifiCameraIdentity(wifi);
            break;
        default:
            break;
    }
    if (camera.width <= 0 || camera.height <= 0)
        camera.width = camera.height = 0;
    return camera;
}

// The path is accepted but not used.
int CameraManager::StopRecording(const std::u16string& /*path*/) {
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            usb.EndUsbRecording();
            return 0;
        case SourceKind::Wifi:
            return wifi.StopRecording();
        default:
            return -1;
    }
}

std::u16string CameraManager::WifiSnapshotPath() const {
    const std::u16string folder = host.pictureFolder();
    // mkdir creates one level and its result is ignored, so an existing folder is not an error.
    mkdir(WideToAnsi(folder).c_str(), 0755);
    return JpegSnapshotPath(folder, LocalTimeNow());
}

void CameraManager::SetOrientation(Orientation orientation) {
    // Both sources get the orientation whatever sourceKind says, so it still holds after the
    // active source changes.
    usb.SetOrientation(orientation);
    wifi.SetOrientation(orientation);
}

void CameraManager::TakeSnapshot() {
    switch (sourceKind.load()) {
        case SourceKind::Usb:
            SampleGrabberCallback::Instance().RequestSnapshot(host.pictureFolder());
            break;
        case SourceKind::Wifi:
            wifi.RequestSnapshot(WifiSnapshotPath());
            break;
        default:
            break;
    }
}

void CameraManager::ResizeVideo(int32_t width, int32_t height) {
    // The window is placed only for USB with a running graph; any other state does nothing.
    if (sourceKind.load() != SourceKind::Usb || !usb.running())
        return;
    usb.PlaceVideoWindow(0, 0, width, height);
}

}  // namespace orvx
