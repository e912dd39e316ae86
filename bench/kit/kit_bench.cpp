// orvx_bench_kit: building the main window from the compiled-in skin (its layout and four child
// pages) and painting it once; and repainting the video surface, which must not start layout
// passes (counter "layout_passes_per_repaint", expected 0).
//
//   QT_QPA_PLATFORM=offscreen build-kit/bench/kit/orvx_bench_kit
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "kit/win_dui_base.h"
#include "skin/skin_resource.h"
#include "ui/controls/dialog_builder_callback_ex.h"
#include "ui/controls/media_surface.h"
#include "ui/controls/wnd_ui.h"

namespace orvx {
namespace {

// The main window's shape: its layout, its pages through the custom controls' factory.
class MainLikeWindow : public WinDuiBase {
public:
    QString GetSkinFile() const override { return QStringLiteral("WinMainDlg.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("BenchMainWindow"); }
    // Each tag the layout asks for goes to a new DialogBuilderCallbackEx built on this window's
    // widget, and its result is returned as is.
    UiControl* CreateControl(const QString& tag) override {
        DialogBuilderCallbackEx factory(Widget());
        return factory.CreateControl(tag);
    }
};

void BM_BuildMainWindowWithPagesAndPaintOnce(benchmark::State& state) {
    int64_t controls = 0;
    // Each iteration creates, paints and destroys a whole window, so the time covers Create as
    // well as one paint.
    for (auto _ : state) {
        MainLikeWindow window;
        if (!window.Create(nullptr, QStringLiteral("main"))) {
            state.SkipWithError("cannot build WinMainDlg.xml from the skin");
            return;
        }
        // grab() paints the widget offscreen, and DoNotOptimize on the pixels keeps that paint in
        // the timing.
        const QImage picture = window.Widget()->grab().toImage();
        benchmark::DoNotOptimize(picture.constBits());
        // Only the last iteration's count reaches the counter below.
        controls = window.Widget()->findChildren<UiControl*>().size();
    }
    state.counters["controls"] = static_cast<double>(controls);
}
BENCHMARK(BM_BuildMainWindowWithPagesAndPaintOnce)->Unit(benchmark::kMillisecond);

void BM_MediaSurfaceRepaint(benchmark::State& state) {
    MainLikeWindow window;
    if (!window.Create(nullptr, QStringLiteral("main"))) {
        state.SkipWithError("cannot build WinMainDlg.xml from the skin");
        return;
    }
    // If either the WndMedia lookup or the cast fails, the benchmark is skipped rather than run
    // without a surface.
    auto* media = window.Manager().Find<CWndUI>(QStringLiteral("WndMedia"));
    auto* surface = media != nullptr ? dynamic_cast<MediaSurface*>(media->Surface()) : nullptr;
    if (surface == nullptr) {
        state.SkipWithError("the home page has no WndMedia surface");
        return;
    }
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(Qt::darkGreen);
    // The handler captures frame by reference, and frame outlives the loop; each repaint scales
    // the 640x480 image into the handler's area.
    surface->SetPaintHandler(
        [&frame](QPainter& painter, const QRect& area) { painter.drawImage(area, frame); });
    media->SetVisible(true);
    window.ShowWindow();
    QCoreApplication::processEvents();
    // Showing, processing events and flushing before the baseline keeps the first layout passes
    // out of the count, so only passes caused by the repaints remain.
    window.Manager().FlushLayout();
    const uint64_t passesBefore = window.Manager().LayoutPassCount();
    for (auto _ : state) {
        surface->repaint();
        // processEvents runs any layout work a repaint posts inside the loop, so that work is
        // counted.
        QCoreApplication::processEvents();
    }
    const uint64_t passes = window.Manager().LayoutPassCount() - passesBefore;
    // For example, 2 passes over 1000 iterations gives 0.002, where 0 is expected.
    state.counters["layout_passes_per_repaint"] =
        static_cast<double>(passes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MediaSurfaceRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvx

int main(int argc, char** argv) {
    // A platform already set is kept; only an unset or empty one becomes offscreen, before
    // QApplication reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The skin resources are registered before any benchmark calls Create.
    orvx::InitSkinResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
