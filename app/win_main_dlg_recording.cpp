// WinMainDlg: recording, the record timer, snapshots, and ending the program with every
// recording finalised.
//
// The record box, the time label and the recording on disk are one state: the box is checked
// and the label counts exactly while a recording of this window runs (recordingShown_). Every
// way a recording ends (the box, `orvx-cli send record-stop`, a camera lost or changed, a
// failed write found by the record timer) goes through EndRecording, which finalises the file,
// clears the box and the label, and tells the user what was saved.
#include <QString>

#include <cerrno>
#include <cstdio>

#include "app/capture_notes.h"
#include "app/core/application.h"
#include "app/record_time.h"
#include "app/win_main_dlg.h"
#include "base/folders.h"
#include "base/text.h"
#include "kit/basic_controls.h"
#include "kit/container.h"
#include "media/capture_names.h"
#include "ui/controls/wnd_ui.h"

namespace orvx {

namespace {

std::u16string FileList(const std::vector<std::u16string>& files) {
    std::u16string list;
    for (const std::u16string& file : files) {
        if (!list.empty()) {
            list += u", ";
        }
        list += file;
    }
    return list;
}

// Creates folder and its parents; the failure with its cause when it is not there afterwards.
Outcome MakeFolder(const std::string& folder) {
    errno = 0;
    if (CreateFolderPath(folder, 0755)) {
        return std::nullopt;
    }
    // A plain file in the way leaves EEXIST (or nothing) behind: say what it is.
    const int cause = errno == 0 || errno == EEXIST ? ENOTDIR : errno;
    return ErrnoFailure("create the folder", folder, cause);
}

}  // namespace

void WinMainDlg::OnRecordBoxClick(UiControl* control) {
    auto* box = dynamic_cast<UiOption*>(control);
    if (box == nullptr) {
        return;
    }
    if (recordingShown_) {
        EndRecording(RecordingEnd::Asked);
    } else {
        (void)StartRecordingHere();
    }
    // The kit toggles the box after this handler: leave it one toggle away from the truth.
    box->Selected(!recordingShown_, false);
}

Outcome WinMainDlg::StartRecordingHere() {
    if (ending_) {
        return FormatFailure("record", "", "the program is ending");
    }
    if (recordingShown_) {
        return std::nullopt;  // one recording at a time; the running one goes on
    }
    Outcome failure = TryStartRecording();
    if (failure) {
        SetRecordBox(false);
        ShowNotice(StatusText::CannotRecord,
                   StatusFields::OfCause(FailureCause(*failure, Language(), "record")),
                   NoticeBanner::Kind::Problem);
        std::fprintf(stderr, "orvx: %s\n", failure->LogLine().c_str());
        return failure;
    }
    recordingShown_ = true;
    recordingSource_ = camera.sourceKind.load();
    // The notes are written now, so a recording cut short by a crash has them too.
    recordingCamera_ = camera.ActiveCamera();
    for (const std::u16string& file : camera.RecordingState(recordingSource_).files)
        NoteCaptureCamera(file, recordingCamera_);
    SetRecordBox(true);
    recordElapsedMs.store(0);
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        label->SetText(QString::fromStdString(FormatRecordTime(0)));
        Manager().SetTimer(label, kRecordTimerId, kRecordTimerPeriodMs);
    }
    return std::nullopt;
}

Outcome WinMainDlg::TryStartRecording() {
    if (Kind() == SourceKind::None) {
        // Cameras the user left unchosen in the picker are there: say so, not that none is.
        return FormatFailure("record", "",
                             camera.usb.devices.size() >= 2
                                 ? "two or more cameras are connected and none was chosen"
                                 : "no camera is connected");
    }
    const std::u16string folder = Application::Instance().VideoFolderForFiles();
    if (Outcome failure = MakeFolder(WideToAnsi(folder))) {
        return failure;
    }
    recordPath = RecordingPath(folder, LocalTimeNow());
    Outcome failure = camera.BeginRecording(recordPath);
    // The name may have been taken: the file is then "<name>_2.avi", ...
    if (const RecordingStatus status = camera.RecordingState(camera.sourceKind.load());
        !failure && !status.files.empty()) {
        recordPath = status.files.front();
    }
    return failure;
}

void WinMainDlg::StopRecordingHere() {
    if (recordingShown_) {
        EndRecording(RecordingEnd::Asked);
    } else {
        FinaliseRecordings();
    }
}

void WinMainDlg::EndRecording(RecordingEnd why) {
    if (!recordingShown_) {
        return;
    }
    FinaliseRecordings();
    // The writers keep their account after the end: this is the final one.
    const RecordingStatus status = camera.RecordingState(recordingSource_);
    recordingShown_ = false;
    SetRecordBox(false);
    if (UiControl* label = Manager().FindControl(QStringLiteral("lab_Recodetime"))) {
        label->SetText(QString());
    }
    recordElapsedMs.store(0);
    // Files the recording continued in (a new picture size, the 4 GB limit) get notes too.
    for (const std::u16string& file : status.files)
        NoteCaptureCamera(file, recordingCamera_);
    ShowRecordingEnd(why, status);
}

void WinMainDlg::ShowRecordingEnd(RecordingEnd why, const RecordingStatus& status) {
    const StatusFields fields{
        .file = FileList(status.files),
        .cause = status.failure ? FailureCause(*status.failure, Language()) : std::u16string(),
        .frames = status.framesWritten};
    if (status.failure) {
        std::fprintf(stderr, "orvx: recording ended early: %s\n",
                     status.failure->LogLine().c_str());
        ShowNotice(StatusText::RecordingStoppedEarly, fields, NoticeBanner::Kind::Problem);
        return;
    }
    if (status.files.empty()) {
        return;  // nothing was written (the camera never sent a picture)
    }
    switch (why) {
        case RecordingEnd::Asked:
            ShowNotice(StatusText::VideoSaved, fields, NoticeBanner::Kind::Information);
            break;
        case RecordingEnd::CameraLost:
            ShowNotice(StatusText::VideoSavedCameraLost, fields, NoticeBanner::Kind::Problem);
            break;
        case RecordingEnd::CameraChanged:
            ShowNotice(StatusText::VideoSavedCameraSwitch, fields, NoticeBanner::Kind::Problem);
            break;
        case RecordingEnd::WriteFailed:
            ShowNotice(StatusText::RecordingStoppedEarly, fields, NoticeBanner::Kind::Problem);
            break;
    }
}

void WinMainDlg::CheckRecordingStillRuns() {
    if (!recordingShown_) {
        return;
    }
    const RecordingStatus status = camera.RecordingState(recordingSource_);
    if (!status.running && status.failure) {
        EndRecording(RecordingEnd::WriteFailed);
    }
}

void WinMainDlg::SetRecordBox(bool checked) {
    if (auto* box = Manager().Find<UiOption>(QStringLiteral("opt_video"))) {
        box->Selected(checked, false);
    }
    if (!checked) {
        StopRecordTimer();
    }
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

UiLanguage WinMainDlg::Language() const {
    return LanguageFromSetting(Application::Instance().Settings().language);
}

void WinMainDlg::ShowNotice(StatusText which, const StatusFields& fields, NoticeBanner::Kind kind) {
    const UiLanguage language = Language();
    // Over the bottom of the live picture; on the other pages at the top of the page, clear of
    // their buttons (the settings page's Return and Confirm sit at its bottom).
    const auto inWindow = [this](const QWidget* widget) {
        return QRect(widget->mapTo(Widget(), QPoint(0, 0)), widget->size());
    };
    QRect area;
    NoticeBanner::Edge edge = NoticeBanner::Edge::Bottom;
    if (Widget() == nullptr) {
        area = QRect();
    } else if (mediaView_ != nullptr && mediaView_->Surface() != nullptr &&
               mediaView_->Surface()->isVisible()) {
        area = inWindow(mediaView_->Surface());
    } else {
        area = mainTab_ != nullptr && mainTab_->isVisible() ? inWindow(mainTab_) : Widget()->rect();
        edge = NoticeBanner::Edge::Top;
    }
    notice_.Show(QString::fromStdU16String(StatusLine(which, language, fields)), kind, area, edge);
}

void WinMainDlg::OnTakeSnapshot() {
    if (Kind() == SourceKind::None) {
        return;
    }
    // The writers create only the last folder level; a chosen folder whose parents are missing
    // would otherwise lose every snapshot without a word.
    const std::string folder = WideToAnsi(Application::Instance().PictureFolderForFiles());
    if (Outcome failure = MakeFolder(folder)) {
        ShowNotice(StatusText::CannotSavePicture,
                   StatusFields::OfCause(FailureCause(*failure, Language())),
                   NoticeBanner::Kind::Problem);
        return;
    }
    snapshotCamera_ = camera.ActiveCamera();
    WatchSnapshot(camera.LastSnapshot().sequence);
    camera.TakeSnapshot();
}

void WinMainDlg::EndProgram(int exitCode) {
    FinaliseRecordings();
    recordingShown_ = false;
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
