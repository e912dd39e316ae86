// orvx: the viewer for handheld inspection cameras (USB and WiFi).
//   orvx                 starts the viewer
//   orvx --demo          starts the bundled camera simulator and views it (no camera needed)
//   orvx --help | --version
//   ORVX_CAMERA_URL=http://127.0.0.1:18080 orvx   a WiFi camera at another address
// --help and --version answer before any window opens or any camera is probed; without a
// graphical session one line says what is missing and the exit status is 1.
#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>
#include <memory>

#include "app/command_line.h"
#include "app/core/application.h"
#include "app/core/crash_dump.h"
#include "app/demo_camera.h"
#include "app/display_check.h"
#include "app/video_device_access.h"
#include "app/viewer.h"
#include "capture/fakecam/fake_cameras.h"

namespace {

// The desktop entry's name without ".desktop": Wayland shells match the window's app id with
// it, and the icon theme holds the icon under it.
const QString kDesktopId = QStringLiteral("io.github.orvx.Orvx");

void SetIdentity() {
    QApplication::setApplicationName(QStringLiteral("orvx"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVX"));
    QApplication::setApplicationVersion(QStringLiteral(ORVX_VERSION));
    QApplication::setDesktopFileName(kDesktopId);
    // The installed theme icon when there is one, else the compiled-in copy.
    QIcon icon = QIcon::fromTheme(kDesktopId);
    if (icon.isNull()) {
        for (const int size : {16, 32, 48, 64, 128, 256}) {
            icon.addFile(QStringLiteral(":/icons/orvx-%1.png").arg(size), QSize(size, size));
        }
    }
    QApplication::setWindowIcon(icon);
}

}  // namespace

int main(int argc, char** argv) {
    const orvx::CommandLine line = orvx::ParseCommandLine(orvx::ArgumentList(argc, argv));
    switch (line.action) {
        case orvx::CommandLine::Action::Help:
        case orvx::CommandLine::Action::Version:
            std::printf("%s\n", qPrintable(line.text));
            return 0;
        case orvx::CommandLine::Action::Error:
            std::fprintf(stderr, "%s\n", qPrintable(line.text));
            return 2;
        case orvx::CommandLine::Action::Run:
            break;
    }
    if (const std::string missing =
            orvx::MissingDisplayLine(orvx::CurrentDisplayEnvironment(line.platform));
        !missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        return 1;
    }

    orvx::InstallCrashDumpWriter();
    // Output to a pipe whose reader is gone ("orvx 2>&1 | tee log" when the terminal closes)
    // must fail as a write, not end the program before its recordings are finalised.
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<QApplication> application = orvx::OpenApplicationOrExit(argc, argv);
    SetIdentity();
    // Demonstrations and tests without hardware: ORVX_FAKE_CAMERAS=N adds N fake USB cameras.
    orvx::RegisterFakeCamerasFromEnvironment();
    if (const std::string hint = orvx::VideoDeviceAccessHint(); !hint.empty()) {
        std::fprintf(stderr, "%s\n", hint.c_str());
        orvx::Application::Instance().videoDevicesUnreadable = true;
    }

    orvx::ViewerOptions options;
    std::unique_ptr<orvx::DemoCamera> demoCamera;
    if (line.demo) {
        std::string error;
        demoCamera = orvx::DemoCamera::Start(&error);
        if (!demoCamera) {
            std::fprintf(stderr, "orvx: --demo: %s\n", error.c_str());
            return 1;
        }
        std::fprintf(stderr, "orvx: viewing the camera simulator at %s\n",
                     demoCamera->Url().c_str());
        options.cameraUrl = demoCamera->Url();
    }
    return orvx::RunViewer(options);
}
