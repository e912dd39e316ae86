// What turning costs a recording: a 1080p MJPEG picture turned (or not) and written by
// Recording::WriteFrame, per frame, for every turn, at 4:2:2 (1080 rows are whole MCUs: every
// turn is lossless) and 4:2:0 (1080 rows end in half an MCU: turns that move the bottom edge
// re-encode at quality 100).
//   orvx_bench_turn                                  all rows; ms per frame
//   orvx_bench_turn --benchmark_filter=Lossless      only the transforms, no file
//   orvx_bench_turn --benchmark_filter=Scale         a plain decode of the same picture
// Time is per frame; compare each row with the unturned row (turn 0) of its subsampling
// (goal: a few ms more at most for a lossless turn at 1080p). lossless is 1 when the picture's
// DCT blocks were moved rather than re-encoded.
#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/text.h"
#include "media/jpeg_transform.h"
#include "media/recording.h"

namespace orvx {
namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Files start over after this many frames so that a long run does not fill the disk.
constexpr int kFramesPerFile = 600;

// A camera-like 1080p picture: gradients with fine detail, about 200 to 400 KB.
std::vector<uint8_t> CameraPicture(int subsampling) {
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &rgb[(size_t(y) * kWidth + x) * 3];
            const int grain = int(noise >> 28) - 8;
            p[0] = static_cast<uint8_t>(std::clamp(x * 255 / kWidth + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(y * 255 / kHeight + grain, 0, 255));
            p[2] = static_cast<uint8_t>(((x / 40 + y / 40) % 2) ? 200 : 60);
        }
    }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, subsampling, 85, 0);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

const std::vector<uint8_t>& Picture(int subsampling) {
    static std::map<int, std::vector<uint8_t>> pictures;
    auto found = pictures.find(subsampling);
    if (found == pictures.end())
        found = pictures.emplace(subsampling, CameraPicture(subsampling)).first;
    return found->second;
}

std::string BenchFile() {
    const char* folder = std::getenv("ORVX_BENCH_DIR");
    return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
           "/orvx_bench_turn.avi";
}

// Args: subsampling (TJSAMP_*), turn (PictureTurn as a number).
void BM_RecordTurned1080p(benchmark::State& state) {
    const int subsampling = static_cast<int>(state.range(0));
    const auto turn = static_cast<PictureTurn>(state.range(1));
    const std::vector<uint8_t>& picture = Picture(subsampling);
    const std::string path = BenchFile();
    Recording recording;
    int inFile = 0;
    bool lossless = true;
    for (auto _ : state) {
        if (inFile == 0) {
            state.PauseTiming();
            recording.Stop();
            std::remove(path.c_str());
            if (recording.Begin(AnsiToWide(path), kWidth, kHeight, 30.0)) {
                state.SkipWithError("cannot create the recording");
                break;
            }
            state.ResumeTiming();
        }
        if (turn == PictureTurn::None) {
            benchmark::DoNotOptimize(recording.WriteFrame(picture.data(), picture.size()));
        } else {
            const TurnedJpeg turned = TurnJpeg(picture.data(), picture.size(), turn);
            lossless = lossless && turned.lossless;
            benchmark::DoNotOptimize(
                recording.WriteFrame(turned.bytes.data(), turned.bytes.size()));
        }
        inFile = (inFile + 1) % kFramesPerFile;
    }
    recording.Stop();
    std::remove(path.c_str());
    state.counters["lossless"] = lossless ? 1 : 0;
    state.counters["picture_kb"] = double(picture.size()) / 1024.0;
}

void TurnRows(benchmark::internal::Benchmark* benchmark) {
    for (int subsampling : {TJSAMP_422, TJSAMP_420}) {
        for (int turn = 0; turn <= static_cast<int>(PictureTurn::Rotate270); ++turn)
            benchmark->Args({subsampling, turn});
    }
}
BENCHMARK(BM_RecordTurned1080p)->Apply(TurnRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transform alone, without a file: what a worker spends on one picture.
void BM_Lossless1080pTurn(benchmark::State& state) {
    const std::vector<uint8_t>& picture = Picture(TJSAMP_422);
    const auto turn = static_cast<PictureTurn>(state.range(0));
    for (auto _ : state) {
        const TurnedJpeg turned = TurnJpeg(picture.data(), picture.size(), turn);
        benchmark::DoNotOptimize(turned.bytes.data());
    }
}
BENCHMARK(BM_Lossless1080pTurn)
    ->Arg(static_cast<int>(PictureTurn::Rotate90))
    ->Arg(static_cast<int>(PictureTurn::Rotate180))
    ->Arg(static_cast<int>(PictureTurn::FlipHorizontal))
    ->Unit(benchmark::kMillisecond);

// For scale on the machine at hand: decoding the same picture once, as the live view does.
void BM_Decode1080pForScale(benchmark::State& state) {
    const std::vector<uint8_t>& picture = Picture(TJSAMP_422);
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        benchmark::DoNotOptimize(tjDecompress2(handle, picture.data(), picture.size(), rgb.data(),
                                               kWidth, 0, kHeight, TJPF_RGB, 0));
    }
    tjDestroy(handle);
}
BENCHMARK(BM_Decode1080pForScale)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvx
