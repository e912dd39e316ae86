// WinMainDlg: recording, the record timer, snapshots, and ending the program with every
// recording finalised.
#include <QString>

#include "app/core/application.h"
#include "app/core/folders.h"
#include "app/record_time.h"
#include "app/win_main_dlg.h"
#include "capture/media/capture_names.h"
#include "capture/media/text.h"
#include "kit/basic_controls.h"

namespace orvx {

void WinMainDlg::OnRecordBoxClick(UiControl* control) {
    auto* box = dynamic_cast<UiOption*>(control);
    if (box == nullptr) {
        return;
    }
    // The kit toggles the box after this handler.
    if (Kind() == SourceKind::None) {
        box->Selected(true, false);  // the toggle clears it again: nothing is recorded
    } else if (box->IsSelected()) {
        StopRecordingHere();
    } else {
        StartRecordingHere();
    }
}

void WinMainDlg::StartRecordingHere() {
    if (ending_) {
        return;
    }
    const std::u16string folder = Application::Instance().VideoFolderForFiles();
    CreateFolderPath(WideToAnsi(folder), 0755);
    recordPath = RecordingPath(folder, LocalTimeNow());
    camera.StartRecording(recordPath);
    recordElapsedMs.store(0);
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        Manager().SetTimer(label, kRecordTimerId, kRecordTimerPeriodMs);
    }
}

void WinMainDlg::StopRecordingHere() {
    StopRecordTimer();
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        label->SetText(QString());
    }
    camera.StopRecording(recordPath);
    // A recording of the other source (a WiFi recording that went on while a USB camera took
    // over) is finalised too: nothing else would ever end it.
    FinaliseRecordings();
}

void WinMainDlg::StopRecordTimer() {
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        Manager().KillTimer(label, kRecordTimerId);
    }
}

void WinMainDlg::FinaliseRecordings() {
    StopRecordTimer();
    camera.usb.EndUsbRecording();
    camera.wifi.StopRecording();
}

void WinMainDlg::OnTakeSnapshot() {
    // The writers create only the last folder level; a chosen folder whose parents are missing
    // would otherwise lose every snapshot without a word.
    CreateFolderPath(WideToAnsi(Application::Instance().PictureFolderForFiles()), 0755);
    camera.TakeSnapshot();
}

void WinMainDlg::EndProgram(int exitCode) {
    FinaliseRecordings();
    if (ending_) {
        return;
    }
    ending_ = true;
    // Workers waiting for this thread are released; they are joined when the window goes.
    watcherCall_->Cancel();
    wifiSettingsCall_->Cancel();
    PostQuitMessage(exitCode);
}

}  // namespace orvx
