// The JPEG cutter over a 1280x720 camera stream (the simulator's pictures in their multipart
// parts), fed in 16 KiB and 1 KiB blocks, against memchr scanning the same bytes for 0xFF.
//   build-wifi/bench/wifi/orvx_bench_wifi_cutter
// The counters "vs_memchr_FF" and "vs_memchr_D9" are memchr's CPU time over the cutter's in the
// same run (goal >= 0.5): memchr stopping at every 0xFF, and at every 0xD9.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/camsim/picture_maker.h"
#include "wifi/jpeg_cutter.h"

namespace {

constexpr int kPictures = 120;

const std::string& Stream() {
    static const std::string stream = [] {
        std::string out;
        orvx::camsim::PictureMaker maker(80);
        for (int i = 0; i < kPictures; ++i) {
            maker.Make(static_cast<uint64_t>(i), 1280, 720);
            out += "--boundarydonotcross\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                   std::to_string(maker.size()) + "\r\n\r\n";
            out.append(reinterpret_cast<const char*>(maker.data()), maker.size());
            out += "\r\n";
        }
        return out;
    }();
    return stream;
}

// memchr over the same bytes, stopping at every `value`: for 0xFF that is every marker prefix
// (and every stuffed 0xFF 0x00), for 0xD9 every possible end marker.
size_t MemchrScan(const std::string& stream, char value) {
    size_t hits = 0;
    const char* at = stream.data();
    const char* end = stream.data() + stream.size();
    while (at < end) {
        const void* hit = std::memchr(at, value, static_cast<size_t>(end - at));
        if (hit == nullptr)
            break;
        at = static_cast<const char*>(hit) + 1;
        ++hits;
    }
    return hits;
}

size_t CutInBlocks(const std::string& stream, size_t blockBytes) {
    orvx::JpegCutter cutter;
    size_t frames = 0;
    const orvx::JpegCutter::FrameCallback count = [&frames](const uint8_t*, size_t) {
        ++frames;
        return true;
    };
    for (size_t at = 0; at < stream.size(); at += blockBytes) {
        cutter.Feed(reinterpret_cast<const uint8_t*>(stream.data() + at),
                    std::min(blockBytes, stream.size() - at), count);
    }
    return frames;
}

// CPU time of this thread, so that other processes on a busy machine do not skew the ratio.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double SecondsPerPass(const std::function<void()>& pass, int passes) {
    const double start = ThreadSeconds();
    for (int i = 0; i < passes; ++i)
        pass();
    return (ThreadSeconds() - start) / passes;
}

void BM_Memchr(benchmark::State& state) {
    const std::string& stream = Stream();
    const char value = static_cast<char>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(MemchrScan(stream, value));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void BM_Cutter(benchmark::State& state) {
    const std::string& stream = Stream();
    const auto blockBytes = static_cast<size_t>(state.range(0));
    size_t frames = 0;
    for (auto _ : state) {
        frames = CutInBlocks(stream, blockBytes);
        benchmark::DoNotOptimize(frames);
    }
    if (frames != kPictures)
        state.SkipWithError("the cutter lost pictures");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPictures));
    // Same run, same bytes: the ratios the goal is stated in.
    const double cutterSeconds =
        SecondsPerPass([&] { benchmark::DoNotOptimize(CutInBlocks(stream, blockBytes)); }, 20);
    for (const auto& [name, value] :
         {std::pair{"vs_memchr_FF", '\xFF'}, {"vs_memchr_D9", '\xD9'}}) {
        const double memchrSeconds =
            SecondsPerPass([&] { benchmark::DoNotOptimize(MemchrScan(stream, value)); }, 20);
        state.counters[name] = memchrSeconds / cutterSeconds;
    }
    state.counters["stream_MiB"] = static_cast<double>(stream.size()) / (1 << 20);
}

BENCHMARK(BM_Memchr)->Arg(0xFF)->Arg(0xD9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cutter)->Arg(16 * 1024)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
