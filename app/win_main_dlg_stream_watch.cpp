// WinMainDlg: watching the WiFi picture stream itself, beside the watcher's getInfo probes.
//
// A camera can go on answering getInfo while its picture stream stalls or drops. The stream
// watch (StreamWatch, which orvx-cli record uses too) looks at the pictures handed over: none
// for the stall limit restarts the stream and the video area says "Reconnecting…" in place of a
// frozen frame; a recording goes on in its file. kMaxStreamRestarts restarts in a row that bring no
// picture count as a loss of the camera, handled like the watcher's.
//
// A USB camera can stall too (its driver goes on answering, no frame comes): the same limit
// without a frame makes the video area say so in place of a frozen frame, until frames come
// again. The graph is left as it is, so a recording goes on in its file.
#include <QString>

#include "app/core/application.h"
#include "app/win_main_dlg.h"

namespace orvx {

namespace {

constexpr auto kStreamWatchPeriod = std::chrono::milliseconds(250);

}  // namespace

void WinMainDlg::StartStreamWatch() {
    streamWatch_.setInterval(kStreamWatchPeriod);
    QObject::connect(&streamWatch_, &QTimer::timeout, &uiReceiver_, [this] { CheckStream(); });
    streamWatch_.start();
}

void WinMainDlg::ResetStreamWatch() {
    streamState_.Reset(camera.wifi.FramesHandedOff(), std::chrono::steady_clock::now());
    if (usbStalled_) {
        usbStalled_ = false;
        display_.SetStatusText(QString());
    }
    lastUsbFrames_ = camera.usb.FramesCaptured();
    lastUsbFrameAt_ = std::chrono::steady_clock::now();
    if (reconnecting_) {
        reconnecting_ = false;
        display_.SetStatusText(QString());
    }
}

void WinMainDlg::CheckUsbStream() {
    const uint64_t frames = camera.usb.FramesCaptured();
    const auto now = std::chrono::steady_clock::now();
    if (frames != lastUsbFrames_) {
        lastUsbFrames_ = frames;
        lastUsbFrameAt_ = now;
        if (refusalShown_) {
            refusalShown_ = false;  // the camera works now: the notice of why it did not goes
            notice_.Hide();
        }
        if (usbStalled_) {
            usbStalled_ = false;
            display_.SetStatusText(QString());
        }
        return;
    }
    if (usbStalled_ || now - lastUsbFrameAt_ < options_.streamStallLimit) {
        return;
    }
    usbStalled_ = true;
    std::fprintf(
        stderr, "orvx: no picture from the USB camera for %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now - lastUsbFrameAt_).count()));
    const UiLanguage language = LanguageFromSetting(Application::Instance().Settings().language);
    display_.SetStatusText(QString::fromStdU16String(StatusLine(StatusText::NoPicture, language)));
}

void WinMainDlg::CheckStream() {
    if (Kind() == SourceKind::Usb && !ending_ && camera.usb.running()) {
        CheckUsbStream();
        return;
    }
    if (Kind() != SourceKind::Wifi || ending_) {
        ResetStreamWatch();
        if (Kind() == SourceKind::None && !ending_ && !busyCameraPath_.empty() &&
            std::chrono::steady_clock::now() >= busyRetryAt_) {
            RetryBusyCamera();
        }
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::milliseconds silence = streamState_.Silence(now);
    switch (streamState_.Check(camera.wifi.FramesHandedOff(), now)) {
        case StreamWatch::Verdict::Flowing:
            reconnecting_ = false;  // the picture itself replaced the status text
            return;
        case StreamWatch::Verdict::Waiting:
            return;
        case StreamWatch::Verdict::Lost:
            ++streamLosses_;
            std::fprintf(stderr,
                         "orvx: the WiFi camera sent no picture after %d restarts of its stream; "
                         "it counts as lost\n",
                         kMaxStreamRestarts);
            ResetStreamWatch();
            WatcherReportLost();
            return;
        case StreamWatch::Verdict::Restart:
            break;
    }
    ++streamRestarts_;
    std::fprintf(stderr,
                 "orvx: no picture from the WiFi camera for %lld ms; restarting its stream\n",
                 static_cast<long long>(silence.count()));
    reconnecting_ = true;
    const UiLanguage language = LanguageFromSetting(Application::Instance().Settings().language);
    display_.SetStatusText(
        QString::fromStdU16String(StatusLine(StatusText::Reconnecting, language)));
    camera.wifi.Restart();
}

}  // namespace orvx
