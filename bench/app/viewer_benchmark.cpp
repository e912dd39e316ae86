// Benchmarks of the viewer with a simulated WiFi camera on loopback.
//
//   build/bench/app/orvx_bench_app                      all of them (about 2 minutes)
//   ORVX_BENCH_MEMORY_SECONDS=600 build/bench/app/orvx_bench_app --benchmark_filter=Memory
//
// ViewCpu: CPU seconds per frame of the orvx process (offscreen) viewing a 1280x720 30 fps
//   stream, and of the reference GStreamer pipeline on the same stream, in the same run.
// ViewUnpaced: pictures per second orvx takes in, decodes and shows from an unpaced camera.
// Latency: from a picture's last byte leaving the camera to the video surface being painted
//   (in process, the real windows), median and 99th percentile.
// Memory: viewing and recording 1920x1080 for ORVX_BENCH_MEMORY_SECONDS (default 120):
//   peak resident memory and its growth after the first 20 seconds.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/message_socket.h"
#include "app/viewer.h"
#include "app/win_main_dlg.h"
#include "base/window_messages.h"
#include "timed_stream_server.h"
#include "tools/camsim/camera_simulator.h"
#include "tools/camsim/picture_maker.h"

namespace orvx::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns user plus system CPU seconds from /proc/<pid>/stat. The name in field 2 may contain
// spaces, so reading starts two characters past the last ')', where field 3 begins. Fields 14 and
// 15 are in clock ticks and are divided by _SC_CLK_TCK. A missing ')' gives 0.
double CpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
        if (index == 15) {
            break;
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Returns the number on the status line that starts with key and a colon. For example, "VmRSS:
// 123456 kB" gives 123456, because stol skips the spaces and stops at " kB". An absent key or
// unreadable file gives 0.
long StatusKb(qint64 pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stol(line.substr(key.size() + 1));
        }
    }
    return 0;
}

// Port 0 gives the simulator a free port. When Start fails, this prints the error and returns
// null, which each benchmark turns into a skip.
std::unique_ptr<camsim::CameraSimulator> Simulator(const std::string& size, bool unpaced) {
    camsim::SimulatorOptions options;
    options.port = 0;
    options.resolutions = {"640x480", "1280x720", "1920x1080"};
    options.current = size;
    options.unpaced = unpaced;
    auto simulator = std::make_unique<camsim::CameraSimulator>(options);
    std::string error;
    if (!simulator->Start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", error.c_str());
        return nullptr;
    }
    return simulator;
}

// orvx from a private copy of the program (its folder gets config.cfg and video/).
class ViewerProcess {
public:
    // The folder is named after this process's id and is emptied first. run/ is made owner-only
    // and becomes the viewer's XDG_RUNTIME_DIR, which is where SocketPath points. The environment
    // puts the viewer on the offscreen platform and points it at the given camera.
    explicit ViewerProcess(const std::string& cameraUrl) {
        folder_ = fs::temp_directory_path() / ("orvx-bench-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "run");
        fs::permissions(folder_ / "run", fs::perms::owner_all);
        fs::copy_file(std::string(ORVX_BINARY_DIR) + "/app/orvx", folder_ / "orvx");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("ORVX_CAMERA_URL", QString::fromStdString(cameraUrl));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((folder_ / "run").string()));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromStdString((folder_ / "orvx").string()), {});
        process_.waitForStarted(10'000);
    }
    ~ViewerProcess() {
        // SIGTERM comes first so the viewer can exit by itself. It is killed only if it has not
        // finished after 20 s.
        kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(20'000)) {
            process_.kill();
            process_.waitForFinished();
        }
        fs::remove_all(folder_);
    }
    qint64 Pid() const { return process_.processId(); }
    std::string SocketPath() const { return (folder_ / "run" / "ORVX_LumivexClass").string(); }

private:
    fs::path folder_;
    QProcess process_;
};

// Waits until the camera has served `count` more pictures (the viewer takes each one).
bool WaitForPictures(const camsim::CameraSimulator& simulator, uint64_t count) {
    // Polls every 50 ms for at most 400 rounds, about 20 s, counting from the total served at the
    // time of the call.
    const uint64_t start = simulator.PicturesServed();
    for (int i = 0; i < 400; ++i) {
        if (simulator.PicturesServed() >= start + count) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

struct CpuSample {
    double cpuSecondsPerFrame = 0;
    double framesPerSecond = 0;
};

// Samples CPU time and the served count before and after the window. For example, 0.9 CPU seconds
// and 450 pictures in 15 s give 2 ms per frame and 30 frames per second. No pictures gives 0 per
// frame instead of a division by zero.
CpuSample MeasureCpu(qint64 pid, const camsim::CameraSimulator& simulator,
                     std::chrono::seconds window) {
    const double cpu0 = CpuSeconds(pid);
    const uint64_t served0 = simulator.PicturesServed();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(window);
    const double cpu1 = CpuSeconds(pid);
    const uint64_t served1 = simulator.PicturesServed();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double frames = static_cast<double>(served1 - served0);
    return {frames > 0 ? (cpu1 - cpu0) / frames : 0, frames / seconds};
}

void ViewCpu(benchmark::State& state) {
    auto simulator = Simulator("1280x720", false);
    if (!simulator) {
        state.SkipWithError("no simulator");
        return;
    }
    CpuSample viewer, reference;
    for (auto _ : state) {
        {
            ViewerProcess orvx(simulator->Url());
            if (!WaitForPictures(*simulator, 60)) {
                state.SkipWithError("the viewer took no pictures");
                return;
            }
            viewer = MeasureCpu(orvx.Pid(), *simulator, 15s);
        }
        QProcess gst;
        gst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        gst.setStandardOutputFile(QProcess::nullDevice());
        // Scales to 935x620, the surface size the render benchmarks draw to, and discards the
        // result in fakesink.
        const QString pipeline =
            "souphttpsrc location=" + QString::fromStdString(simulator->Url()) +
            "/?action=stream ! multipartdemux ! jpegdec ! videoscale ! "
            "video/x-raw,width=935,height=620 ! videoconvert ! fakesink";
        // Runs through sh -c with exec, so the pid that QProcess reports is gst-launch's own, and
        // MeasureCpu reads that process.
        gst.start("sh", {"-c", "exec gst-launch-1.0 -q " + pipeline});
        gst.waitForStarted();
        if (!WaitForPictures(*simulator, 60)) {
            state.SkipWithError("gst-launch took no pictures");
            return;
        }
        reference = MeasureCpu(gst.processId(), *simulator, 15s);
        gst.terminate();
        gst.waitForFinished(10'000);
        // The manual time is the two 15 s measuring windows.
        state.SetIterationTime(30);
    }
    state.counters["orvx_cpu_ms_per_frame"] = viewer.cpuSecondsPerFrame * 1000;
    state.counters["gst_cpu_ms_per_frame"] = reference.cpuSecondsPerFrame * 1000;
    // A ratio above 1 means orvx spends more CPU per frame than the pipeline does. It is 0 when
    // the reference measured nothing.
    state.counters["ratio"] = reference.cpuSecondsPerFrame > 0
                                  ? viewer.cpuSecondsPerFrame / reference.cpuSecondsPerFrame
                                  : 0;
    state.counters["orvx_fps"] = viewer.framesPerSecond;
    state.counters["gst_fps"] = reference.framesPerSecond;
}
BENCHMARK(ViewCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void ViewUnpaced(benchmark::State& state) {
    // An argument of 720 picks 1280x720, and any other argument, here 1080, picks 1920x1080.
    auto simulator = Simulator(state.range(0) == 720 ? "1280x720" : "1920x1080", true);
    if (!simulator) {
        state.SkipWithError("no simulator");
        return;
    }
    CpuSample viewer;
    for (auto _ : state) {
        ViewerProcess orvx(simulator->Url());
        if (!WaitForPictures(*simulator, 60)) {
            state.SkipWithError("the viewer took no pictures");
            return;
        }
        viewer = MeasureCpu(orvx.Pid(), *simulator, 10s);
        state.SetIterationTime(10);
    }
    state.counters["frames_per_second"] = viewer.framesPerSecond;
    state.counters["orvx_cpu_ms_per_frame"] = viewer.cpuSecondsPerFrame * 1000;
}
BENCHMARK(ViewUnpaced)
    ->Arg(720)
    ->Arg(1080)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

void Latency(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> pictures;
    camsim::PictureMaker maker;
    // 30 different pictures are made, one second's worth at 30 fps, and the server sends them in
    // turn.
    for (uint64_t n = 0; n < 30; ++n) {
        maker.Make(n, 1280, 720);
        pictures.emplace_back(maker.data(), maker.data() + maker.size());
    }
    TimedStreamServer server(std::move(pictures), 1280, 720, 30);
    if (!server.Start()) {
        state.SkipWithError("no server");
        return;
    }
    using Clock = TimedStreamServer::Clock;
    std::vector<std::pair<Clock::time_point, uint64_t>> paints;
    std::vector<double> latenciesMs;
    for (auto _ : state) {
        ViewerOptions options;
        options.cameraUrl = server.Url();
        options.listenForOtherProcesses = false;
        // The viewer runs in this process, so paint times and the server's send times come from
        // the same steady clock.
        ViewerSession session(options);
        session.Start();
        WinMainDlg& window = session.MainWindow();
        // Each paint records the time together with the count of frames shown so far. That count,
        // which starts at 1, indexes the server's send times.
        window.Display().SetPaintObserver(
            [&] { paints.emplace_back(Clock::now(), window.Display().FramesShown()); });
        QElapsedTimer timer;
        timer.start();
        // Runs this thread's event loop in 5 ms slices for 12 s, so the viewer can take in and
        // paint pictures.
        while (timer.elapsed() < 12'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        window.Display().SetPaintObserver({});
        const std::vector<Clock::time_point> sent = server.SentTimes();
        uint64_t lastFrame = 0;
        for (const auto& [when, frame] : paints) {
            // Paints with counts 0, 1, 1, 2 give two latencies: frame 1 measured from sent[0] and
            // frame 2 from sent[1]. A count beyond sent.size() has no send time.
            if (frame == lastFrame || frame == 0 || frame > sent.size()) {
                continue;  // a repaint of a picture already measured
            }
            lastFrame = frame;
            latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(when - sent[frame - 1]).count());
        }
        state.counters["frames_rejected"] = static_cast<double>(window.Display().FramesRejected());
        state.SetIterationTime(12);
    }
    if (latenciesMs.empty()) {
        state.SkipWithError("no picture was painted");
        return;
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    state.counters["frames_measured"] = static_cast<double>(latenciesMs.size());
    // Indexes the sorted list directly. With 200 latencies, the median is element 100 and p99 is
    // element 198.
    state.counters["median_ms"] = latenciesMs[latenciesMs.size() / 2];
    state.counters["p99_ms"] =
        latenciesMs[std::min(latenciesMs.size() - 1, latenciesMs.size() * 99 / 100)];
    state.counters["max_ms"] = latenciesMs.back();
}
BENCHMARK(Latency)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void Memory(benchmark::State& state) {
    const char* secondsText = std::getenv("ORVX_BENCH_MEMORY_SECONDS");
    // An unset variable gives 120 s. A set value is raised to at least 30, so the sample at second
    // 20 always falls inside the loop. atoi of a non-number gives 0, which also becomes 30.
    const int seconds = secondsText ? std::max(30, std::atoi(secondsText)) : 120;
    auto simulator = Simulator("1920x1080", false);
    if (!simulator) {
        state.SkipWithError("no simulator");
        return;
    }
    long rssAfterWarmUp = 0, rssAtEnd = 0, peak = 0;
    for (auto _ : state) {
        ViewerProcess orvx(simulator->Url());
        if (!WaitForPictures(*simulator, 30)) {
            state.SkipWithError("the viewer took no pictures");
            return;
        }
        std::string error;
        // WM_RECORD_START is one of the messages the viewer accepts from other processes. It goes
        // over the socket in the private run folder.
        SendMessageToViewer(WM_RECORD_START, 0, &error, orvx.SocketPath());
        for (int second = 0; second < seconds; ++second) {
            std::this_thread::sleep_for(1s);
            // This sample is taken after 21 one-second sleeps and serves as the baseline for
            // growth_mb.
            if (second == 20) {
                rssAfterWarmUp = StatusKb(orvx.Pid(), "VmRSS");
            }
        }
        rssAtEnd = StatusKb(orvx.Pid(), "VmRSS");
        // VmHWM is the peak resident size over the process's life, read while the recording is
        // still running.
        peak = StatusKb(orvx.Pid(), "VmHWM");
        SendMessageToViewer(WM_RECORD_STOP, 0, &error, orvx.SocketPath());
        state.SetIterationTime(seconds);
    }
    state.counters["seconds"] = seconds;
    state.counters["peak_rss_mb"] = peak / 1024.0;
    state.counters["rss_after_20s_mb"] = rssAfterWarmUp / 1024.0;
    state.counters["rss_at_end_mb"] = rssAtEnd / 1024.0;
    state.counters["growth_mb"] = (rssAtEnd - rssAfterWarmUp) / 1024.0;
}
BENCHMARK(Memory)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace orvx::bench
