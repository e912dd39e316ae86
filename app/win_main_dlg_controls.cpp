// The picture controls of the running USB camera: the panel the side bar's button (and
// Ctrl+K) opens, and the remembered values set again each time a camera starts streaming (at
// start, after a replug, after switching cameras or formats).
#include "app/core/application.h"
#include "app/win_main_dlg.h"
#include "base/text.h"
#include "ui/pages/win_camera_controls.h"

namespace orvx {

void WinMainDlg::OnUsbStreamStarted(const std::string& devicePath) {
    // Another camera started: the panel showed the one before.
    if (controlsPanel_ != nullptr && controlsPanel_->IsOpen() &&
        controlsPanel_->devicePath() != devicePath) {
        controlsPanel_->Close();
    }
    rememberedControls_.ApplyTo(devicePath);
}

void WinMainDlg::OpenPictureControls() {
    // A WiFi camera has no V4L2 controls: the panel then says they are for USB cameras.
    const bool usbRuns =
        Kind() == SourceKind::Usb && camera.usb.running() && !usbRunningPath_.empty();
    std::string name;
    if (const auto device = camera.usb.devices.find(camera.selectedDevice);
        device != camera.usb.devices.end()) {
        name = WideToAnsi(device->second.friendlyName);
    }
    if (controlsPanel_ == nullptr) {
        controlsPanel_ =
            std::make_unique<WinCameraControls>(Application::Instance(), rememberedControls_);
    }
    controlsPanel_->Open(this, usbRuns ? WideToAnsi(usbRunningPath_) : std::string(), name);
}

void WinMainDlg::ClosePictureControls() {
    if (controlsPanel_ != nullptr)
        controlsPanel_->Close();
}

WinCameraControls* WinMainDlg::PictureControls() const {
    return controlsPanel_ != nullptr && controlsPanel_->IsOpen() ? controlsPanel_.get() : nullptr;
}

}  // namespace orvx
