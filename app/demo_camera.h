// The camera for `orvx --demo`: the bundled camera simulator (orvx-camsim) started on a free
// loopback port, so people without a camera can try the viewer.
//   auto demo = DemoCamera::Start(&error);   // then view demo->Url()
// The simulator ends with the viewer: when this object goes, and also when the viewer dies
// (the kernel sends it SIGTERM when its parent ends). UI thread.
#pragma once

#include <QProcess>

#include <memory>
#include <string>

namespace orvx {

// Where the simulator is: beside the viewer (installed together, or the package's bin
// folder), else in the build tree's tools/camsim/, else on PATH. "" when none is found.
std::string FindCameraSimulator();

class DemoCamera {
public:
    // Starts the simulator and waits (up to 10 s) for its "listening on URL" line. nullptr and
    // *error set ("cannot find orvx-camsim ...", "orvx-camsim did not start: ...") on failure.
    static std::unique_ptr<DemoCamera> Start(std::string* error);
    // Stops the simulator (SIGTERM, then SIGKILL after 3 s).
    ~DemoCamera();
    DemoCamera(const DemoCamera&) = delete;
    DemoCamera& operator=(const DemoCamera&) = delete;

    // "http://127.0.0.1:PORT"
    const std::string& Url() const { return url_; }

private:
    DemoCamera() = default;
    QProcess process_;
    std::string url_;
};

}  // namespace orvx
