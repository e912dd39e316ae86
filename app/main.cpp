// orvx: the viewer for handheld inspection cameras (USB and WiFi).
//   orvx                 starts the viewer (arguments are ignored)
//   ORVX_CAMERA_URL=http://127.0.0.1:18080 orvx   a WiFi camera at another address
#include <QApplication>

#include <csignal>
#include <cstdio>

#include "app/core/crash_dump.h"
#include "app/video_device_access.h"
#include "app/viewer.h"
#include "capture/fakecam/fake_cameras.h"

int main(int argc, char** argv) {
    orvx::InstallCrashDumpWriter();
    // Output to a pipe whose reader is gone ("orvx 2>&1 | tee log" when the terminal closes)
    // must fail as a write, not end the program before its recordings are finalised.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    // Demonstrations and tests without hardware: ORVX_FAKE_CAMERAS=N adds N fake USB cameras.
    orvx::RegisterFakeCamerasFromEnvironment();
    QApplication::setApplicationName(QStringLiteral("orvx"));
    if (const std::string hint = orvx::VideoDeviceAccessHint(); !hint.empty()) {
        std::fprintf(stderr, "%s\n", hint.c_str());
    }
    return orvx::RunViewer();
}
