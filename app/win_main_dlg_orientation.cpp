// The main window: turning and mirroring the picture of the active camera, remembered per
// camera in "camera_orientation.json" (app/core/camera_orientation_file.h).
#include <cstdio>

#include "app/win_main_dlg.h"
#include "base/folders.h"
#include "base/text.h"
#include "capture/usb/usb_identity.h"

namespace orvx {

CameraOrientationFile& WinMainDlg::OrientationFile() {
    if (!orientationFile_) {
        orientationFile_ = std::make_unique<CameraOrientationFile>(WideToAnsi(DataFolder()) +
                                                                   "camera_orientation.json");
        std::vector<std::string> notes;
        orientationFile_->Load(&notes);
        for (const std::string& note : notes) {
            std::fprintf(stderr, "orvx: %s\n", note.c_str());
        }
    }
    return *orientationFile_;
}

std::string WinMainDlg::ActiveCameraKey() const {
    switch (Kind()) {
        case SourceKind::Usb: {
            if (usbRunningPath_.empty())
                return {};
            const std::string path = WideToAnsi(usbRunningPath_);
            // A node that answers nothing (a GStreamer test camera) is told apart by its path
            // while it stays plugged in.
            const std::string key = IdentifyUsbCamera(path).key;
            return key.empty() ? "usb:" + path : key;
        }
        case SourceKind::Wifi:
            return WifiCameraKey(camera.wifi.BaseUrl());
        default:
            return {};
    }
}

void WinMainDlg::ShowOrientation(Orientation orientation) {
    camera.SetOrientation(orientation);
    display_.SetOrientation(orientation);
}

void WinMainDlg::ApplyRememberedOrientation() {
    const std::string key = ActiveCameraKey();
    ShowOrientation(key.empty() ? Orientation{} : OrientationFile().For(key));
}

void WinMainDlg::TurnPicture(Orientation step) {
    const Orientation turned = Then(display_.CurrentOrientation(), step);
    ShowOrientation(turned);
    const std::string key = ActiveCameraKey();
    if (key.empty()) {
        return;  // no camera: the next one starts with its own
    }
    std::string error;
    if (!OrientationFile().Remember(key, turned, &error)) {
        std::fprintf(stderr, "orvx: %s\n", error.c_str());
        ShowNotice(StatusText::CannotRememberOrientation, StatusFields::OfCause(AnsiToWide(error)),
                   NoticeBanner::Kind::Problem);
    }
}

}  // namespace orvx
