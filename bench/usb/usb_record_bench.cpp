// Records a fake 1280x720 camera at 30 fps through the camera manager and reports the CPU time
// per recorded frame, the frames lost and the peak memory. run_record_bench.sh runs it side by
// side with gst-launch-1.0 of the same test source.
//   orvx_bench_usb_record [SECONDS [FORMAT_LABEL [OUT_DIR]]]
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/core/application.h"
#include "capture/fakecam/fake_cameras.h"
#include "capture/manager/camera_manager.h"
#include "capture/media/capture_names.h"
#include "capture/media/text.h"
#include "capture/usb/sample_grabber_callback.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvx;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    const std::string label = argc > 2 ? argv[2] : "YUY2-1280*720-30FPS";
    const std::string folder = argc > 3 ? argv[3] : "/tmp/orvx-bench-usb";
    std::filesystem::create_directories(folder);

    if (!RegisterFakeCameraPlugin())
        return 1;
    HideOtherDeviceProviders();
    FakeCameraSpec fakeCamera;
    fakeCamera.name = "ORVX Bench Camera";
    fakeCamera.path = "/dev/orvx-bench-video";
    fakeCamera.capabilities = {{"YUY2", 1280, 720, {{30, 1}}},
                               {"MJPG", 1280, 720, {{30, 1}}},
                               {"YUY2", 1920, 1080, {{30, 1}}},
                               {"MJPG", 1920, 1080, {{30, 1}}}};
    AddFakeCamera(fakeCamera);

    CameraManager camera;
    camera.sourceKind = kSourceUsb;
    camera.usb.EnumerateDevices();
    if (!camera.StartPreview(0, 1280, 720) || camera.ChangeFormat(AnsiToWide(label)) != kUsbOk) {
        std::fprintf(stderr, "cannot start the fake camera with %s\n", label.c_str());
        return 1;
    }
    // Let the graph settle before measuring.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::u16string path = RecordingPath(AnsiToWide(folder), LocalTimeNow());
    const uint64_t capturedBefore = camera.usb.FramesCaptured();
    const uint64_t grabbedBefore = camera.usb.FramesGrabbed();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (camera.StartRecording(path) != 0)
        return 1;
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < end) {
        camera.usb.HandleGraphEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const uint32_t written = Application::Instance().usbRecordWriter.FramesWritten();
    camera.StopRecording();
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    camera.usb.TearDownGraph();
    // Frames the camera delivered that never reached the grabber (a full grabber queue drops
    // the oldest), and frames missing from the file against 30 per second of recording.
    const uint64_t captured = camera.usb.FramesCaptured() - capturedBefore;
    const uint64_t dropped = captured - (camera.usb.FramesGrabbed() - grabbedBefore);
    const long long missing = std::llround(wall * 30) - static_cast<long long>(written);

    std::printf("file            %s\n", WideToAnsi(path).c_str());
    std::printf("format          %s\n", label.c_str());
    std::printf("wall seconds    %.2f\n", wall);
    std::printf("frames expected %.0f\n", wall * 30);
    std::printf("frames captured %llu\n", static_cast<unsigned long long>(captured));
    std::printf("frames written  %u\n", written);
    std::printf("frames dropped  %llu\n", static_cast<unsigned long long>(dropped));
    std::printf("frames lost     %lld\n", missing > 0 ? missing : 0);
    std::printf("cpu seconds     %.2f\n", cpu);
    std::printf("cpu per frame   %.5f\n", written > 0 ? cpu / written : 0.0);
    std::printf("peak rss kB     %ld\n", PeakKilobytes());
    return 0;
}
