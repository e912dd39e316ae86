// Records a fake camera through the USB engine and reports the CPU time per recorded frame,
// the frames captured, written, dropped and lost, and the peak memory. run_record_bench.sh runs
// it side by side with gst-launch-1.0 doing the same work.
//   orvx_bench_usb_record SECONDS FORMAT_LABEL OUT_DIR [--preview] [--no-record]
// --preview: a video surface takes the pictures, as in the viewer (they are then decoded and
// converted); --no-record: the preview alone, to measure what the recording adds.
// The camera offers YUY2 and MJPG at 1280x720 and 1920x1080, 30 fps.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "base/text.h"
#include "capture/fakecam/fake_cameras.h"
#include "capture/manager/camera_manager.h"
#include "media/capture_names.h"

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

// Takes the preview frames the way the viewer's widget does (keeps the newest), draws nothing.
struct CountingSurface : orvx::VideoSurface {
    std::atomic<uint64_t> frames{0};
    void PresentFrame(orvx::BgrxFrame) override { frames.fetch_add(1); }
    void SetRectangle(int32_t, int32_t, int32_t, int32_t) override {}
    void SetVisible(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
    using namespace orvx;
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SECONDS FORMAT_LABEL OUT_DIR [--preview] [--no-record]\n",
                     argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const std::string label = argv[2];
    const std::string folder = argv[3];
    bool preview = false;
    bool record = true;
    for (int i = 4; i < argc; ++i) {
        preview = preview || std::strcmp(argv[i], "--preview") == 0;
        record = record && std::strcmp(argv[i], "--no-record") != 0;
    }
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

    OwnUsbRecording recording;
    std::mutex resolutionLock;
    CameraManager camera({recording.Target(), resolutionLock, [&] { return AnsiToWide(folder); }});
    camera.sourceKind = SourceKind::Usb;
    auto surface = std::make_shared<CountingSurface>();
    if (preview)
        camera.usb.SetVideoSurface(surface);
    camera.usb.EnumerateDevices();
    if (!camera.StartPreview(0, 1280, 720) || camera.ChangeFormat(AnsiToWide(label)) != kUsbOk) {
        std::fprintf(stderr, "cannot start the fake camera with %s\n", label.c_str());
        return 1;
    }
    // Let the graph settle before measuring.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::u16string path = RecordingPath(AnsiToWide(folder), LocalTimeNow());
    const uint64_t capturedBefore = camera.usb.FramesCaptured();
    const uint64_t previewBefore = surface->frames.load();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (record) {
        if (const Outcome failed = camera.usb.BeginUsbRecording(path)) {
            std::fprintf(stderr, "%s\n", failed->Message().c_str());
            return 1;
        }
    }
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < end) {
        camera.usb.HandleGraphEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const uint64_t captured = camera.usb.FramesCaptured() - capturedBefore;
    // The time the camera ran for the recording; the CPU time also counts the frames written
    // after it while the recording ends.
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    camera.StopRecording();
    const double cpu = CpuSeconds() - cpuBefore;
    const uint64_t previewed = surface->frames.load() - previewBefore;
    camera.usb.TearDownGraph();
    const RecordingStatus status = camera.usb.UsbRecordingState();
    const uint64_t frames = record ? status.framesWritten : captured;
    // Frames missing against 30 per second of recording: those the camera could not deliver
    // (a loaded machine) and those dropped on the way.
    const long long missing = std::llround(wall * 30) - static_cast<long long>(frames);

    std::printf("format          %s%s%s\n", label.c_str(), preview ? " +preview" : "",
                record ? "" : " (no recording)");
    std::printf("wall seconds    %.2f\n", wall);
    std::printf("frames expected %.0f\n", wall * 30);
    std::printf("frames captured %llu\n", static_cast<unsigned long long>(captured));
    if (preview)
        std::printf("frames shown    %llu\n", static_cast<unsigned long long>(previewed));
    if (record) {
        std::printf("file            %s\n",
                    status.files.empty() ? "" : WideToAnsi(status.files.back()).c_str());
        std::printf("frames written  %llu\n",
                    static_cast<unsigned long long>(status.framesWritten));
        std::printf("frames dropped  %llu\n",
                    static_cast<unsigned long long>(status.framesDropped));
    }
    std::printf("frames lost     %lld\n", missing > 0 ? missing : 0);
    std::printf("cpu seconds     %.2f\n", cpu);
    std::printf("cpu share       %.1f %%\n", wall > 0 ? 100.0 * cpu / wall : 0.0);
    std::printf("cpu per frame   %.5f\n", frames > 0 ? cpu / static_cast<double>(frames) : 0.0);
    // Per frame the camera delivered: comparable between runs whose camera reached different
    // rates on a loaded machine.
    std::printf("cpu per capture %.5f\n", captured > 0 ? cpu / static_cast<double>(captured) : 0.0);
    std::printf("peak rss kB     %ld\n", PeakKilobytes());
    return status.failure ? 1 : 0;
}
