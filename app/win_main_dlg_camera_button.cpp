// WinMainDlg: the snapshot button on the running USB camera (and the desktop's camera key),
// and the setting that makes it record instead of taking pictures.
#include <cstdio>

#include "app/win_main_dlg.h"
#include "base/folders.h"
#include "base/text.h"

namespace orvx {

namespace {

std::string ButtonSettingPath() {
    return CameraButtonSettingPath(WideToAnsi(DataFolder()));
}

}  // namespace

void WinMainDlg::LoadButtonAction() {
    std::string problem;
    cameraButtonAction_ = ReadCameraButtonAction(ButtonSettingPath(), &problem);
    if (!problem.empty()) {
        std::fprintf(stderr, "orvx: %s\n", problem.c_str());
    }
}

void WinMainDlg::SetButtonAction(CameraButtonAction action) {
    if (action == cameraButtonAction_) {
        return;  // a file the user never chose anything in stays as it is
    }
    cameraButtonAction_ = action;
    std::string error;
    if (!WriteCameraButtonAction(ButtonSettingPath(), action, &error)) {
        std::fprintf(stderr, "orvx: the camera button setting holds until the program ends: %s\n",
                     error.c_str());
    }
}

void WinMainDlg::WatchCameraButton() {
    if (usbRunningPath_.empty()) {
        cameraButton_.Stop();
        return;
    }
    cameraButton_.Watch(WideToAnsi(usbRunningPath_));
}

void WinMainDlg::CameraButtonPressed() {
    if (ending_) {
        return;
    }
    if (cameraButtonAction_ == CameraButtonAction::Record) {
        if (recordingShown_) {
            EndRecording(RecordingEnd::Asked);
        } else {
            (void)StartRecordingHere();  // a failure is shown and said as for the record box
        }
        return;
    }
    OnTakeSnapshot();
}

}  // namespace orvx
