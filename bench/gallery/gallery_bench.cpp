// orvx_bench_gallery: the gallery page of the main window's skin on a folder of 1,000 mixed
// items (stills 1280x720 and 1920x1080 as the WiFi camera writes them, bitmaps as USB
// snapshots, MJPEG recordings), and the inspection report of 50 of them and of 500 at 1 and
// at 6 items per page.
//
//   QT_QPA_PLATFORM=offscreen build/bench/gallery/orvx_bench_gallery
//
// Targets: first paint under 300 ms; every thumbnail of a cold folder under 10 s on 2 cores,
// with a warm cache under 1 s; the 50-item report under 3 s; the 500-item report at 6 per page
// in at most 90 pages and 15 MB (counters "pages", "pdf_MiB"), no slower than at 1 per page. The
// counter "thumbnail_MiB" is what the page holds for its thumbnails (the memory bound: thumbnails
// only).
//
// The items are hard links to a few files written by the program's own writers, so the folder
// costs little disk; each link is its own item to the gallery and to the cache.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>

#include <filesystem>
#include <memory>

#include "gallery/report.h"
#include "gallery/thumbnail.h"
#include "kit/container.h"
#include "kit/win_dui_base.h"
#include "tests/gallery/gallery_fixture.h"
#include "ui/controls/dialog_builder_callback_ex.h"
#include "ui/controls/gallery_view_ui.h"
#include "ui/pages/page_gallery.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;

constexpr int kItems = 1000;

// A folder of kItems items, made once per run.
class MediaFolder {
public:
    MediaFolder() {
        root_ = fs::temp_directory_path() / ("orvx-bench-gallery-" + std::to_string(getpid()));
        fs::create_directories(root_ / "sources");
        fs::create_directories(root_ / "media");
        const std::string sources = (root_ / "sources").string();
        std::vector<std::string> hd, fullHd, bitmaps, recordings;
        for (uint8_t i = 0; i < 4; ++i) {
            hd.push_back(
                test::WriteJpegStill(sources, "hd" + std::to_string(i) + ".jpg", 1280, 720, i));
            fullHd.push_back(
                test::WriteJpegStill(sources, "fhd" + std::to_string(i) + ".jpg", 1920, 1080, i));
        }
        for (uint8_t i = 0; i < 2; ++i) {
            bitmaps.push_back(
                test::WriteBmpStill(sources, "usb" + std::to_string(i) + ".bmp", 640, 480, i));
            recordings.push_back(
                test::WriteRecording(sources, "rec" + std::to_string(i) + ".avi", 640, 360, 32));
        }
        for (int i = 0; i < kItems; ++i) {
            // 45 % 720p stills, 35 % 1080p stills, 5 % bitmaps, 15 % recordings.
            const int slot = i % 20;
            const std::vector<std::string>& pool = slot < 9    ? hd
                                                   : slot < 16 ? fullHd
                                                   : slot < 17 ? bitmaps
                                                               : recordings;
            const std::string& source = pool[static_cast<size_t>(i) % pool.size()];
            const std::string extension = fs::path(source).extension().string();
            fs::create_hard_link(source,
                                 root_ / "media" / ("item-" + std::to_string(i) + extension));
        }
    }
    ~MediaFolder() { fs::remove_all(root_); }
    std::string Media() const { return (root_ / "media").string(); }
    std::string Cache() const { return (root_ / "cache").string(); }
    std::string Out() const { return (root_ / "report.pdf").string(); }

private:
    fs::path root_;
};

MediaFolder& Folder() {
    static MediaFolder folder;
    return folder;
}

// The main window's skin with the real gallery page registered under its virtual window.
class GalleryWindow : public WinDuiBase {
public:
    GalleryWindow() : page_(&Manager(), settings_, Hooks()) {
        AddVirtualWnd(QStringLiteral("vw_gallery"), &page_);
    }
    ~GalleryWindow() override {
        RemoveVirtualWnd(QStringLiteral("vw_gallery"));
        DestroyWindow();
    }
    QString GetSkinFile() const override { return QStringLiteral("WinMainDlg.xml"); }
    QString GetWindowClassName() const override { return QStringLiteral("BenchGallery"); }
    UiControl* CreateControl(const QString& tag) override {
        DialogBuilderCallbackEx factory(Widget());
        return factory.CreateControl(tag);
    }
    PageGallery& Page() { return page_; }
    CGalleryUI* View() { return Manager().Find<CGalleryUI>(QStringLiteral("gallery_view")); }

private:
    static PageGallery::Hooks Hooks() {
        PageGallery::Hooks hooks;
        hooks.folders = {Folder().Media()};
        hooks.thumbnailFolder = Folder().Cache();
        return hooks;
    }
    // The page reads only the language here (the folders come in the hooks): the built-in one.
    class BuiltInSettings final : public SettingsStore {
    public:
        SettingsValues Settings() const override { return {}; }
        void SetSettings(const SettingsValues&) override {}
        bool SaveSettings() override { return false; }
    };
    BuiltInSettings settings_;
    PageGallery page_;
};

std::unique_ptr<GalleryWindow> OpenWindow(benchmark::State& state) {
    auto window = std::make_unique<GalleryWindow>();
    if (!window->Create(nullptr, QStringLiteral("gallery"))) {
        state.SkipWithError("cannot build WinMainDlg.xml from the skin");
        return nullptr;
    }
    window->ShowWindow(true, false);
    if (auto* tab = window->Manager().Find<UiTabLayout>(QStringLiteral("tab_main")))
        tab->SelectItem(4);
    window->Manager().FlushLayout(true);
    return window;
}

void WaitForAllThumbnails(GalleryWindow& window) {
    while (window.Page().ThumbnailsShown() < window.Page().Items().size())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// From the page being shown (listing, tiles, loader start) to its first painted frame.
void BM_GalleryFirstPaint(benchmark::State& state) {
    Folder();
    auto window = OpenWindow(state);
    if (!window)
        return;
    for (auto _ : state) {
        window->Page().Reload();
        const QImage frame = window->Widget()->grab().toImage();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        window->Page().Reload();  // leaves a running loader to the next Reload, as the page does
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(window->Page().Items().size());
}
BENCHMARK(BM_GalleryFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// CPU seconds of every thread of the process so far: on a loaded machine the wall time says
// more about the neighbours than about the gallery.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void ThumbnailsFilled(benchmark::State& state, bool warm) {
    Folder();
    auto window = OpenWindow(state);
    if (!window)
        return;
    if (warm) {
        window->Page().Reload();
        WaitForAllThumbnails(*window);
    }
    double cpu = 0;
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            fs::remove_all(Folder().Cache());
            state.ResumeTiming();
        }
        const double before = ProcessCpuSeconds();
        window->Page().Reload();
        WaitForAllThumbnails(*window);
        cpu += ProcessCpuSeconds() - before;
    }
    state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
    size_t bytes = 0, missing = 0;
    for (size_t i = 0; i < window->View()->Count(); ++i) {
        bytes += static_cast<size_t>(window->View()->TileAt(i).thumbnail.sizeInBytes());
        missing += window->View()->TileAt(i).thumbnail.isNull() ? 1 : 0;
    }
    state.counters["items"] = static_cast<double>(window->View()->Count());
    state.counters["placeholders"] = static_cast<double>(missing);
    state.counters["thumbnail_MiB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_GalleryThumbnailsColdCache(benchmark::State& state) {
    ThumbnailsFilled(state, false);
}
BENCHMARK(BM_GalleryThumbnailsColdCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_GalleryThumbnailsWarmCache(benchmark::State& state) {
    ThumbnailsFilled(state, true);
}
BENCHMARK(BM_GalleryThumbnailsWarmCache)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One thumbnail without the cache, per kind of file: what a cold folder costs per item and core.
void BM_MakeThumbnail(benchmark::State& state) {
    const char* names[] = {"item-0.jpg", "item-9.jpg", "item-16.bmp", "item-17.avi"};
    const char* labels[] = {"still 1280x720", "still 1920x1080", "bitmap 640x480",
                            "recording 640x360"};
    const std::string path = Folder().Media() + "/" + names[state.range(0)];
    gallery::MediaKind kind = gallery::MediaKind::Picture;
    gallery::MediaKindOfName(path, &kind);
    for (auto _ : state) {
        const gallery::Thumbnail thumbnail = gallery::MakeThumbnail(path, kind);
        if (thumbnail.image.isNull()) {
            state.SkipWithError(thumbnail.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(thumbnail.image.constBits());
    }
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_MakeThumbnail)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Writes the report once per iteration and counts its items, pages and size.
void MeasureReport(benchmark::State& state, const gallery::ReportRequest& request) {
    int pages = 0;
    for (auto _ : state) {
        const gallery::ReportResult result = gallery::WriteReport(request, Folder().Out());
        if (!result.ok) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        pages = result.pageCount;
    }
    state.counters["items"] = static_cast<double>(request.files.size());
    state.counters["pages"] = pages;
    state.counters["pdf_MiB"] = static_cast<double>(fs::file_size(Folder().Out())) / (1 << 20);
}

// Fifty items, stills of both sizes and recordings, to a PDF on disk.
void BM_Report50Items(benchmark::State& state) {
    gallery::ReportRequest request;
    request.title = "Bench 检测报告";
    request.place = "Plant 7";
    request.inspector = "Bench";
    for (int i = 0; i < 50; ++i) {
        const int index = i * 7 % kItems;
        for (const char* extension : {".jpg", ".bmp", ".avi"}) {
            const std::string path =
                Folder().Media() + "/item-" + std::to_string(index) + extension;
            if (fs::exists(path))
                request.files.push_back(path);
        }
    }
    request.output = gallery::OutputPolicy::ReplaceExisting;  // each run writes over the last
    MeasureReport(state, request);
}
BENCHMARK(BM_Report50Items)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Five hundred items in gallery order (stills, bitmaps, recordings), at state.range(0) per page,
// a third of them with a status and a location.
void BM_Report500Items(benchmark::State& state) {
    gallery::ReportRequest request;
    request.title = "Bench 500";
    request.number = "B-500";
    request.company = "Bench";
    request.itemsPerPage = static_cast<int>(state.range(0));
    for (int i = 0; i < kItems && request.files.size() < 500; ++i) {
        for (const char* extension : {".jpg", ".bmp", ".avi"}) {
            const std::string path = Folder().Media() + "/item-" + std::to_string(i) + extension;
            if (fs::exists(path))
                request.files.push_back(path);
        }
    }
    for (size_t i = 0; i < request.files.size(); i += 3) {
        gallery::Sidecar notes;
        notes.status = i % 2 == 0 ? gallery::ItemStatus::Monitor : gallery::ItemStatus::Defect;
        notes.location = "Bay " + std::to_string(i);
        notes.note = "Bench finding " + std::to_string(i);
        gallery::WriteSidecar(request.files[i], notes);
    }
    request.output = gallery::OutputPolicy::ReplaceExisting;
    MeasureReport(state, request);
}
BENCHMARK(BM_Report500Items)
    ->Arg(1)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace orvx
