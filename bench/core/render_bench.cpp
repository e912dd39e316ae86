// Decode and draw of one WiFi picture, as the video widget does per frame.
//   build-core/bench/core/orvx_bench_render --benchmark_counters_tabular=true
// items_per_second is frames per second (wall time: Qt scales images on helper threads).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <random>
#include <vector>

#include "capture/render/frame_decoder.h"
#include "capture/render/frame_geometry.h"
#include "capture/render/frame_painter.h"
#include "capture/render/frame_resampler.h"
#include "media/jpeg_decoder.h"

namespace {

// A camera-like 1280 x 720 picture: smooth shading with fine texture and sensor noise, so the
// decoder sees realistic amounts of coefficient data.
std::vector<uint8_t> CameraLikeJpeg(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    std::mt19937 random(1);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double shade = 128 + 90 * std::sin(x * 0.01) * std::cos(y * 0.013);
            const double texture = 20 * std::sin(x * 0.7 + y * 0.3);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                const double v = shade + texture * (c + 1) / 3 + noise(random);
                p[c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    }
    tjhandle encoder = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(encoder, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_422, 85, 0);
    std::vector<uint8_t> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(encoder);
    return bytes;
}

void DecodeAndDraw(benchmark::State& state) {
    const int32_t zoom = static_cast<int32_t>(state.range(0));
    const std::vector<uint8_t> jpeg = CameraLikeJpeg(1280, 720);
    QImage surface(935, 620, QImage::Format_RGB32);
    QImage picture;
    for (auto _ : state) {
        if (!orvx::DecodeJpegFrame(jpeg.data(), jpeg.size(),
                                   orvx::DecodeTargetSize(surface.size(), zoom), &picture)) {
            state.SkipWithError("decode failed");
            break;
        }
        QPainter painter(&surface);
        orvx::PaintFrame(painter, surface.rect(), picture, zoom);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(DecodeAndDraw)
    ->ArgName("zoom")
    ->Arg(0)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void DecodeOnly(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = CameraLikeJpeg(1280, 720);
    const QSize target(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    QImage picture;
    for (auto _ : state) {
        orvx::DecodeJpegFrame(jpeg.data(), jpeg.size(), target, &picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeOnly)
    ->ArgNames({"w", "h"})
    ->Args({935, 620})
    ->Args({320, 180})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The decoder alone at each DCT scale (eighths of the picture's size), for 1280x720 and
// 1920x1080 pictures: what decoding straight to the drawn size saves.
void DecodeAtEighths(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const int eighths = static_cast<int>(state.range(1));
    const std::vector<uint8_t> jpeg = CameraLikeJpeg(height * 16 / 9, height);
    std::vector<uint8_t> pixels(static_cast<size_t>(height) * 16 / 9 * height * 4);
    for (auto _ : state) {
        orvx::JpegDecoder decoder(jpeg.data(), jpeg.size());
        int width = 0, rows = 0;
        if (!decoder.ReadHeader() ||
            !decoder.Prepare(orvx::JpegScale{eighths}, orvx::JpegDct::Accurate, &width, &rows) ||
            !decoder.Decode(pixels.data(), static_cast<size_t>(width) * 4)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeAtEighths)
    ->ArgNames({"h", "eighths"})
    ->ArgsProduct({{720, 1080}, {8, 7, 6, 5, 4}})
    ->Unit(benchmark::kMillisecond);

// What the live view does per WiFi picture since the decode and the resample run together on
// the stream's thread: decode for the surface and resample each row as it comes.
void DecodeForSurface(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const std::vector<uint8_t> jpeg = CameraLikeJpeg(height * 16 / 9, height);
    const QSize surface(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    QImage picture;
    for (auto _ : state) {
        if (!orvx::DecodeJpegForSurface(jpeg.data(), jpeg.size(), surface, 0, &picture)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeForSurface)
    ->ArgNames({"h", "w", "sh"})
    ->Args({720, 935, 620})
    ->Args({1080, 935, 620})
    ->Args({1080, 1855, 1000})
    ->Unit(benchmark::kMillisecond);

void DrawOnly(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = CameraLikeJpeg(1280, 720);
    QImage picture;
    orvx::DecodeJpegFrame(jpeg.data(), jpeg.size(), QSize(), &picture);
    QImage surface(935, 620, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&surface);
        orvx::PaintFrame(painter, surface.rect(), picture, 0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DrawOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The live view's resample alone: a decoded camera picture to the default video area, nearest
// pixel, as each decoded row is handed over. Every frame writes a fresh output picture.
void ResampleOnly(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    QImage picture(height * 16 / 9, height, QImage::Format_RGB32);
    picture.fill(0xFF336699u);
    const QSize surface(935, 620);
    for (auto _ : state) {
        orvx::NearestRowResampler resampler(picture.size(), QRectF(picture.rect()), surface);
        for (int y = 0; y < picture.height() && !resampler.Complete(); ++y) {
            resampler.TakeRow(y, reinterpret_cast<const uint32_t*>(picture.constScanLine(y)));
        }
        benchmark::DoNotOptimize(resampler.Output().constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ResampleOnly)->ArgName("h")->Arg(720)->Arg(1080)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
