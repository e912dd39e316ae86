// The JPEG cutter over a 1280x720 camera stream (the simulator's pictures in their multipart
// parts), fed in 16 KiB and 1 KiB blocks, against memchr scanning the same bytes for 0xFF; and
// over the same pictures each carrying an EXIF thumbnail (BM_CutterExif), whose end marker the
// cutter must step over.
//   build/bench/wifi/orvx_bench_wifi_cutter --benchmark_filter=BM_Cutter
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

// The pictures in multipart parts; with `thumbnail`, an APP1 segment holding it (an EXIF-like
// payload) goes right after each picture's start marker.
std::string MakeStream(const std::string& thumbnail) {
    std::string out;
    orvx::camsim::PictureMaker maker(80);
    std::string app1;
    if (!thumbnail.empty()) {
        const std::string payload = std::string("Exif\0\0", 6) + thumbnail;
        const size_t length = payload.size() + 2;
        app1 = std::string("\xFF\xE1") + static_cast<char>(length >> 8) +
               static_cast<char>(length & 0xFF) + payload;
    }
    for (int i = 0; i < kPictures; ++i) {
        maker.Make(static_cast<uint64_t>(i), 1280, 720);
        const std::string picture(reinterpret_cast<const char*>(maker.data()), maker.size());
        const std::string part = picture.substr(0, 2) + app1 + picture.substr(2);
        out += "--boundarydonotcross\r\nContent-Type: image/jpeg\r\nContent-Length: " +
               std::to_string(part.size()) + "\r\n\r\n" + part + "\r\n";
    }
    return out;
}

const std::string& Stream() {
    static const std::string stream = MakeStream({});
    return stream;
}

const std::string& ExifStream() {
    static const std::string stream = [] {
        orvx::camsim::PictureMaker thumbnailMaker(80);
        thumbnailMaker.Make(0, 160, 120);
        return MakeStream(std::string(reinterpret_cast<const char*>(thumbnailMaker.data()),
                                      thumbnailMaker.size()));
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

// The pictures handed off; with minBytes, only those at least that long count (a picture cut
// at its thumbnail's end marker would be far shorter).
size_t CutInBlocks(const std::string& stream, size_t blockBytes, size_t minBytes = 0) {
    orvx::JpegCutter cutter;
    size_t frames = 0;
    const orvx::JpegCutter::FrameCallback count = [&frames, minBytes](const uint8_t*,
                                                                      size_t length) {
        frames += length >= minBytes ? 1 : 0;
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
        const char byte = value;  // clang 14 cannot capture a structured binding
        const double memchrSeconds =
            SecondsPerPass([&] { benchmark::DoNotOptimize(MemchrScan(stream, byte)); }, 20);
        state.counters[name] = memchrSeconds / cutterSeconds;
    }
    state.counters["stream_MiB"] = static_cast<double>(stream.size()) / (1 << 20);
}

void BM_CutterExif(benchmark::State& state) {
    const std::string& stream = ExifStream();
    const auto blockBytes = static_cast<size_t>(state.range(0));
    // Whole pictures only: each is larger than 1280x720 at quality 80 ever compresses to less.
    constexpr size_t kWholePicture = 20 * 1024;
    size_t frames = 0;
    for (auto _ : state) {
        frames = CutInBlocks(stream, blockBytes, kWholePicture);
        benchmark::DoNotOptimize(frames);
    }
    if (frames != kPictures)
        state.SkipWithError("the cutter cut pictures at their thumbnail");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPictures));
}

BENCHMARK(BM_Memchr)->Arg(0xFF)->Arg(0xD9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cutter)->Arg(16 * 1024)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutterExif)->Arg(16 * 1024)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
