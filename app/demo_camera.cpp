/*
 * Starts the camera simulator as a child process and learns its address from its first line of
 * output. FindCameraSimulator picks the executable; Start launches it on port 0 on loopback, waits
 * for the "listening on" line and keeps the URL after it; the destructor stops the process. When
 * Start fails after the DemoCamera was built, returning nullptr destroys it, and that stops any
 * process that did start.
 */
#include "app/demo_camera.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QStandardPaths>

#include "base/folders.h"
#include "base/text.h"

namespace orvx {

namespace {

// Each wait, for the start and for each chunk of output, gets its own 10 s, so a simulator that
// prints slowly can take longer in all; stopping waits 3 s after SIGTERM and again after SIGKILL.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;
const QString kSimulatorName = QStringLiteral("orvx-camsim");

}  // namespace

std::string FindCameraSimulator() {
    const std::string folder = WideToAnsi(ModuleFolder());
    for (const std::string& candidate :
         {folder + "orvx-camsim", folder + "../tools/camsim/orvx-camsim"}) {
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    // findExecutable searches PATH and gives an empty string when nothing is found, which Start
    // reports.
    return QStandardPaths::findExecutable(kSimulatorName).toStdString();
}

std::unique_ptr<DemoCamera> DemoCamera::Start(std::string* error) {
    const std::string program = FindCameraSimulator();
    if (program.empty()) {
        *error = "cannot find orvx-camsim (looked beside orvx and on PATH)";
        return nullptr;
    }
    std::unique_ptr<DemoCamera> camera(new DemoCamera());
    QProcess& process = camera->process_;
    process.setProgram(QString::fromStdString(program));
    // Port 0 lets the simulator choose a free port, which is why the URL has to be read from its
    // output.
    process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--bind"),
                          QStringLiteral("127.0.0.1"), QStringLiteral("--current"),
                          QStringLiteral("1280x720")});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The simulator must not outlive a viewer that crashes or is killed.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process.start();
    if (!process.waitForStarted(kStartTimeoutMs)) {
        *error = "cannot start " + program + ": " + process.errorString().toStdString();
        return nullptr;
    }
    // The first line is "listening on http://127.0.0.1:PORT"; nothing follows on stdout.
    while (!process.canReadLine()) {
        // The wait fails both on a timeout and when the process exits; the process state tells the
        // two apart for the message.
        if (!process.waitForReadyRead(kStartTimeoutMs)) {
            *error = program + " did not start: " +
                     (process.state() == QProcess::NotRunning
                          ? "it ended with status " + std::to_string(process.exitCode())
                          : std::string("no answer within 10 s"));
            return nullptr;
        }
    }
    const QString line = QString::fromUtf8(process.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    if (!line.startsWith(prefix)) {
        *error = program + " did not start: it said \"" + line.toStdString() + "\"";
        return nullptr;
    }
    camera->url_ = line.mid(prefix.size()).toStdString();
    // Later output is read and dropped as it arrives so that it does not pile up in the process's
    // buffer.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&process] { process.readAllStandardOutput(); });
    return camera;
}

DemoCamera::~DemoCamera() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.terminate();
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
}

}  // namespace orvx
