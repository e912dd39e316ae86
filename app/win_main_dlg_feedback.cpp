// WinMainDlg: telling the user how a snapshot ended. The writers finish a snapshot on their
// own threads; the window looks at the camera's last snapshot result until the request it
// made is answered, then says where the picture went or why none was saved.
#include "app/win_main_dlg.h"

#include "app/capture_notes.h"

#include <cstdio>

#include "base/text.h"

namespace orvx {

namespace {

constexpr int kSnapshotPollMs = 100;
constexpr int kSnapshotPatienceMs = 10000;

}  // namespace

void WinMainDlg::WatchSnapshot(uint64_t answeredBefore) {
    snapshotAnsweredBefore_ = answeredBefore;
    snapshotWaitedMs_ = 0;
    snapshotWatch_.start(kSnapshotPollMs);
}

void WinMainDlg::CheckSnapshot() {
    const SnapshotResult result = camera.LastSnapshot();
    snapshotWaitedMs_ += kSnapshotPollMs;
    if (result.sequence <= snapshotAnsweredBefore_) {
        if (snapshotWaitedMs_ >= kSnapshotPatienceMs) {
            snapshotWatch_.stop();  // no picture came: the request waits with the camera
        }
        return;
    }
    snapshotWatch_.stop();
    if (result.failure) {
        std::fprintf(stderr, "orvx: %s\n", result.failure->LogLine().c_str());
        ShowNotice(StatusText::CannotSavePicture,
                   StatusFields::OfCause(FailureCause(*result.failure, Language())),
                   NoticeBanner::Kind::Problem);
    } else {
        NoteCaptureCamera(result.path, snapshotCamera_);
        ShowNotice(StatusText::PictureSaved, StatusFields::OfFile(result.path),
                   NoticeBanner::Kind::Information);
    }
}

}  // namespace orvx
