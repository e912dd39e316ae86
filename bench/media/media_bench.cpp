// Costs of the media core on the capture threads.
//   orvx_bench_media --benchmark_filter=Write     frame writes; ORVX_BENCH_DIR picks the folder
//   orvx_bench_media --benchmark_filter=Encode    raw frame to JPEG at 720p and 1080p
//   orvx_bench_media --benchmark_filter=Recording Recording::WriteFrame against AviWriter's
//
// Recording::WriteFrame (the lock, the picture's frame header read for its size, the check that
// the file still exists, the timing) is compared with AviWriter::WriteFrame on real 720p
// pictures: recording_ratio is the recorder's share of AviWriter's throughput (goal: at least
// 0.95).
// WriteFrame is compared with plain write() of the same bytes to the same folder: write_ratio
// of BM_WriteFrameVersusPlainWrite is the recorder's efficiency (goal: at least 0.9); the
// bytes_per_second of BM_AviWriteFrame and BM_PlainWrite give the same on a quiet machine. For the
// encoder, items_per_second is frames per second and rgb24_share the part of it spent in ToRgb24
// (goal: at most 10 %).
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/text.h"
#include "media/avi_writer.h"
#include "media/jpeg_encoder.h"
#include "media/recording.h"

namespace orvx {
namespace {

constexpr size_t kFrameBytes = 100 * 1024;
// Files start over after this many frames (about 200 MB) so a long run does not fill the disk.
constexpr int kFramesPerFile = 2000;

std::string BenchFile(const char* name) {
    const char* folder = std::getenv("ORVX_BENCH_DIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name;
}

std::vector<uint8_t> FrameBytes() {
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    return frame;
}

// CPU time of the calling thread: shares and ratios stay meaningful on a busy machine.
double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs two writers in turn, frame by frame, and adds the thread's CPU time each took to
// firstSeconds and secondSeconds. Which goes first alternates, so neither always finds the
// caches the other left. openFiles starts fresh files every kFramesPerFile frames (false: they
// cannot be opened); writeFirst and writeSecond write one frame (false: it failed).
template <typename Open, typename WriteFirst, typename WriteSecond>
void TimeWritersInTurn(benchmark::State& state, Open openFiles, WriteFirst writeFirst,
                       WriteSecond writeSecond, double& firstSeconds, double& secondSeconds) {
    int framesInFile = kFramesPerFile;
    for (auto _ : state) {
        if (framesInFile == kFramesPerFile) {
            if (!openFiles()) {
                state.SkipWithError("cannot open the files");
                break;
            }
            framesInFile = 0;
        }
        bool ok = true;
        for (int turn = 0; turn < 2; ++turn) {
            const bool firstTurn = (turn == 0) == (framesInFile % 2 == 0);
            const double start = ThreadCpuSeconds();
            if (firstTurn) {
                ok &= writeFirst();
                firstSeconds += ThreadCpuSeconds() - start;
            } else {
                ok &= writeSecond();
                secondSeconds += ThreadCpuSeconds() - start;
            }
        }
        if (!ok) {
            state.SkipWithError("a write failed");
            break;
        }
        ++framesInFile;
    }
}

void BM_PlainWrite(benchmark::State& state) {
    const std::string path = BenchFile("orvx-bench-plain.bin");
    const auto frame = FrameBytes();
    int fd = -1;
    int framesInFile = kFramesPerFile;
    for (auto _ : state) {
        if (framesInFile == kFramesPerFile) {
            if (fd >= 0)
                ::close(fd);
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            framesInFile = 0;
        }
        if (::write(fd, frame.data(), frame.size()) != ssize_t(frame.size())) {
            state.SkipWithError("write failed");
            break;
        }
        ++framesInFile;
    }
    if (fd >= 0)
        ::close(fd);
    ::unlink(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_PlainWrite)->UseRealTime();

void BM_AviWriteFrame(benchmark::State& state) {
    const std::string path = BenchFile("orvx-bench-avi.avi");
    const auto frame = FrameBytes();
    std::unique_ptr<AviWriter> writer;
    for (auto _ : state) {
        if (!writer || writer->FrameCount() == kFramesPerFile) {
            AviWriter::Close(std::move(writer));
            writer = AviWriter::Open(path);
            if (!writer) {
                state.SkipWithError("cannot open the recording");
                break;
            }
            writer->SetVideo(1280, 720, 16.0, "MJPG");
        }
        if (writer->WriteFrame(frame.data(), uint32_t(frame.size())) != 0) {
            state.SkipWithError("WriteFrame failed");
            break;
        }
    }
    AviWriter::Close(std::move(writer));
    ::unlink(path.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}
BENCHMARK(BM_AviWriteFrame)->UseRealTime();

// Both ways in turn, frame by frame, each timed by the thread's CPU time (system time
// included): the ratio is not swayed by other load that comes and goes during the run.
// write_ratio = plain write() time / WriteFrame time, that is WriteFrame's throughput as a
// share of plain write()'s.
void BM_WriteFrameVersusPlainWrite(benchmark::State& state) {
    const std::string plainPath = BenchFile("orvx-bench-pair.bin");
    const std::string aviPath = BenchFile("orvx-bench-pair.avi");
    const auto frame = FrameBytes();
    int fd = -1;
    std::unique_ptr<AviWriter> writer;
    double plainSeconds = 0, aviSeconds = 0;
    TimeWritersInTurn(
        state,
        [&] {
            if (fd >= 0)
                ::close(fd);
            AviWriter::Close(std::move(writer));
            fd = ::open(plainPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            writer = AviWriter::Open(aviPath);
            if (fd < 0 || !writer)
                return false;
            writer->SetVideo(1280, 720, 16.0, "MJPG");
            return true;
        },
        [&] { return ::write(fd, frame.data(), frame.size()) == ssize_t(frame.size()); },
        [&] { return writer->WriteFrame(frame.data(), uint32_t(frame.size())) == 0; }, plainSeconds,
        aviSeconds);
    if (fd >= 0)
        ::close(fd);
    AviWriter::Close(std::move(writer));
    ::unlink(plainPath.c_str());
    ::unlink(aviPath.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes) * 2);
    state.counters["write_ratio"] = aviSeconds > 0 ? plainSeconds / aviSeconds : 0.0;
}
BENCHMARK(BM_WriteFrameVersusPlainWrite)->Iterations(20000);

// A BGRx camera-like picture: smooth gradients with a little noise.
std::vector<uint8_t> CameraFrame(int width, int height) {
    std::vector<uint8_t> frame(size_t(width) * size_t(height) * 4);
    uint32_t noise = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = frame.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            const int jitter = int(noise >> 29);
            p[0] = uint8_t((x * 255 / width + jitter) & 0xFF);
            p[1] = uint8_t((y * 255 / height + jitter) & 0xFF);
            p[2] = uint8_t(((x + y) * 127 / (width + height) + 64 + jitter) & 0xFF);
            p[3] = 0;
        }
    }
    return frame;
}

void BM_ToRgb24(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const auto frame = CameraFrame(width, height);
    std::vector<uint8_t> rgb(frame.size());
    for (auto _ : state) {
        ToRgb24(rgb.data(), frame.data(), frame.size(), width, -height);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ToRgb24)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// One recorded USB frame: ToRgb24, then EncodeJpeg. items_per_second is frames per second;
// rgb24_share is the part of the thread's CPU time spent in ToRgb24. With freshBuffer the
// conversion buffer is allocated per frame, as the capture callback does; its first touch
// (page faults) then lands in ToRgb24.
void RecordedUsbFrame(benchmark::State& state, bool freshBuffer) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const auto frame = CameraFrame(width, height);
    std::unique_ptr<uint8_t[]> rgb(new uint8_t[frame.size()]);
    double rgbSeconds = 0, totalSeconds = 0;
    size_t jpegBytes = 0;
    for (auto _ : state) {
        const double start = ThreadCpuSeconds();
        if (freshBuffer)
            rgb.reset(new uint8_t[frame.size()]);
        const double allocated = ThreadCpuSeconds();
        if (!ToRgb24(rgb.get(), frame.data(), frame.size(), width, -height)) {
            state.SkipWithError("ToRgb24 failed");
            break;
        }
        const double converted = ThreadCpuSeconds();
        const JpegBuffer jpeg = EncodeJpeg(rgb.get(), width, height);
        benchmark::DoNotOptimize(jpeg.data());
        if (freshBuffer)
            rgb.reset();
        const double done = ThreadCpuSeconds();
        rgbSeconds += converted - allocated;
        totalSeconds += done - start;
        jpegBytes = jpeg.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["rgb24_share"] = totalSeconds > 0 ? rgbSeconds / totalSeconds : 0.0;
    state.counters["jpeg_bytes"] = double(jpegBytes);
}

void BM_ToRgb24AndEncodeJpeg(benchmark::State& state) {
    RecordedUsbFrame(state, false);
}
BENCHMARK(BM_ToRgb24AndEncodeJpeg)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

void BM_ToRgb24AndEncodeJpegFreshBuffer(benchmark::State& state) {
    RecordedUsbFrame(state, true);
}
BENCHMARK(BM_ToRgb24AndEncodeJpegFreshBuffer)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// One recorded raw USB frame the way the USB recorder encodes it: YUY2 straight into the
// encoder, no conversion. Compare with BM_ToRgb24AndEncodeJpeg for the same size.
void BM_YuvJpegEncoderYuy2(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const auto bgrx = CameraFrame(width, height);
    // The same gradients as YUY2: luma from green, chroma from blue and red.
    std::vector<uint8_t> yuy2(size_t(width) * size_t(height) * 2);
    for (size_t i = 0; i + 1 < size_t(width) * size_t(height); i += 2) {
        yuy2[i * 2] = bgrx[i * 4 + 1];
        yuy2[i * 2 + 1] = bgrx[i * 4];
        yuy2[i * 2 + 2] = bgrx[i * 4 + 5];
        yuy2[i * 2 + 3] = bgrx[i * 4 + 2];
    }
    YuvFrame frame;
    frame.layout = YuvLayout::Yuy2;
    frame.width = width;
    frame.height = height;
    frame.planes[0] = yuy2.data();
    frame.strides[0] = size_t(width) * 2;
    YuvJpegEncoder encoder;
    size_t jpegBytes = 0;
    for (auto _ : state) {
        const JpegBuffer jpeg = encoder.Encode(frame);
        benchmark::DoNotOptimize(jpeg.data());
        jpegBytes = jpeg.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["jpeg_bytes"] = double(jpegBytes);
}
BENCHMARK(BM_YuvJpegEncoderYuy2)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// Both writers in turn, frame by frame, timed by the thread's CPU time, as above.
void BM_RecordingVersusAviWriter(benchmark::State& state) {
    const std::string recordingPath = BenchFile("orvx-bench-recording.avi");
    const std::string aviPath = BenchFile("orvx-bench-writer.avi");
    const auto raw = CameraFrame(1280, 720);
    std::vector<uint8_t> rgb(raw.size());
    ToRgb24(rgb.data(), raw.data(), raw.size(), 1280, 720);
    const JpegBuffer picture = EncodeJpeg(rgb.data(), 1280, 720);
    Recording recording;
    std::unique_ptr<AviWriter> writer;
    double recordingSeconds = 0, aviSeconds = 0;
    TimeWritersInTurn(
        state,
        [&] {
            recording.Stop();
            AviWriter::Close(std::move(writer));
            // Both files start fresh: writing over blocks already allocated is cheaper.
            ::unlink(recordingPath.c_str());
            ::unlink(aviPath.c_str());
            writer = AviWriter::Open(aviPath);
            if (recording.Begin(AnsiToWide(recordingPath), 1280, 720) || !writer)
                return false;
            writer->SetVideo(1280, 720, 16.0, "MJPG");
            return true;
        },
        [&] { return recording.WriteFrame(picture.data(), picture.size()); },
        [&] { return writer->WriteFrame(picture.data(), uint32_t(picture.size())) == 0; },
        recordingSeconds, aviSeconds);
    recording.Stop();
    AviWriter::Close(std::move(writer));
    ::unlink(recordingPath.c_str());
    ::unlink(aviPath.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(picture.size()) * 2);
    state.counters["recording_ratio"] = recordingSeconds > 0 ? aviSeconds / recordingSeconds : 0.0;
}
BENCHMARK(BM_RecordingVersusAviWriter)->Iterations(5000);

}  // namespace
}  // namespace orvx
