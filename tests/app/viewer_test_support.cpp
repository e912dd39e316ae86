/*
 * Builds the per-process folder tree the scenario tests run in, plus the helpers they share.
 * InitViewerTestEnvironment sets gRoot once, and TestRoot hands it back so main can remove it.
 * PumpUntil drives the Qt event loop from the test thread in short rounds, and PumpFor is built on
 * it. FreePort, Click, FfprobeFrameCount, FilesIn and BuiltProgram are standalone lookups used by
 * the scenarios.
 */
#include "viewer_test_support.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "base/folders.h"
#include "base/text.h"
#include "kit/control.h"
#include "kit/win_dui_base.h"

namespace orvx::test {

namespace fs = std::filesystem;

namespace {
// Empty until InitViewerTestEnvironment runs; TestRoot returns a copy of it.
fs::path gRoot;
}

fs::path TestRoot() {
    return gRoot;
}

void InitViewerTestEnvironment(const char* programName) {
    // The process id keeps two runs of one executable apart: program "x" with pid 4321 gives the
    // folder x-4321 under the temp folder.
    gRoot = fs::temp_directory_path() / (std::string(programName) + "-" + std::to_string(getpid()));
    // Clears anything an earlier process with the same pid left, so every run starts from empty
    // folders.
    fs::remove_all(gRoot);
    fs::create_directories(gRoot / "exe");
    fs::create_directories(gRoot / "run");
    // owner_all is mode 0700, the private mode a runtime folder named by XDG_RUNTIME_DIR is
    // expected to have.
    fs::permissions(gRoot / "run", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (gRoot / "run").c_str(), 1);
    SetModuleFolderForTesting(AnsiToWide((gRoot / "exe").string() + "/"));
    // A platform chosen by the caller (such as xcb under a real X server) is kept, and only an
    // unset one becomes offscreen; this has to happen before QApplication reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The limit is checked only between rounds, so a slow done() or event batch can overrun it
        // by up to one round.
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        // Each round serves events for at most 10 ms and then delivers posted events; the 1 ms
        // sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
        usleep(1000);
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    // One round at least, however late this thread gets the processor on a loaded machine.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents();
    // A limit of twice the duration leaves room for late rounds; the result is not needed, because
    // the elapsed time is the condition.
    PumpUntil([&] { return timer.elapsed() >= duration.count(); }, duration * 2);
}

int FreePort() {
    // Binding to port 0 lets the kernel pick an unused loopback port. After close the number is
    // free but not reserved, so something else may take it before the caller binds it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

UiControl* Control(WinDuiBase& window, const QString& name) {
    return window.FindControl(name);
}

bool Click(WinDuiBase& window, const QString& name) {
    QWidget* widget = window.FindControl(name);
    if (widget == nullptr || !widget->isVisible()) {
        return false;
    }
    // QTest delivers the press and release straight to the widget, not through the window system.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    return true;
}

int FfprobeFrameCount(const std::string& path) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                   QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                   QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
                   QStringLiteral("-of"), QStringLiteral("csv=p=0"), QString::fromStdString(path)});
    // A timeout after 60 s, a crash or a nonzero exit all give -1.
    if (!ffprobe.waitForFinished(60'000) || ffprobe.exitCode() != 0) {
        return -1;
    }
    bool ok = false;
    // With csv=p=0 the output is the bare count, for example "250\n", which trims and parses to
    // 250.
    const int frames = QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed().toInt(&ok);
    return ok ? frames : -1;
}

std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code error;
    // The error_code overload turns a missing folder into an empty result instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    // Sorting by path gives callers a stable order, independent of the directory's listing order.
    std::sort(files.begin(), files.end());
    return files;
}

std::string BuiltProgram(const std::string& relative) {
    return std::string(ORVX_BINARY_DIR) + "/" + relative;
}

}  // namespace orvx::test
