// orvx-skin-shot: screenshots of every window and page of the skin at its default size.
//
//   QT_QPA_PLATFORM=offscreen orvx-skin-shot --out shots --lang all
//
// Writes <window>-<page>-<language>.png into the folder (created if needed): the main window
// with each of its four pages, the recording state of the home page, the loading window and the
// camera picker, in Chinese ("zh") and English ("en"). Exit status 0 when every shot was written.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <utility>

#include "kit/basic_controls.h"
#include "kit/container.h"
#include "kit/list.h"
#include "skin/skin_resource.h"
#include "tools/skin-shot/demo_picture.h"
#include "tools/skin-shot/skin_preview.h"
#include "ui/controls/media_surface.h"
#include "ui/controls/wnd_ui.h"
#include "ui/pages/main_window_pages.h"

namespace orvx {
namespace {

// Defaults: shots go into "skin-shots" and both languages are shot.
struct Options {
    QString outputFolder = QStringLiteral("skin-shots");
    QStringList languages = {QStringLiteral("zh"), QStringLiteral("en")};
};

// Starts at 1 to skip the program's name. Every flag needs a value, so a trailing flag fails; a
// repeated --lang keeps its last value.
bool ParseArguments(const QStringList& arguments, Options& options) {
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& flag = arguments[i];
        if (i + 1 >= arguments.size()) {
            return false;
        }
        const QString value = arguments[++i];
        if (flag == QLatin1String("--out")) {
            options.outputFolder = value;
        } else if (flag == QLatin1String("--lang") && value == QLatin1String("all")) {
            options.languages = {QStringLiteral("zh"), QStringLiteral("en")};
        } else if (flag == QLatin1String("--lang") &&
                   (value == QLatin1String("zh") || value == QLatin1String("en"))) {
            options.languages = {value};
        } else {
            return false;
        }
    }
    return true;
}

// Any code other than "en" maps to Chinese; ParseArguments lets through only "zh" and "en".
UiLanguage LanguageOf(const QString& code) {
    return code == QLatin1String("en") ? UiLanguage::English : UiLanguage::Chinese;
}

// Writes each shot as <name>.png into one folder and counts the shots that could not be saved;
// main's exit status depends on that count.
class ShotWriter {
public:
    explicit ShotWriter(QDir folder) : folder_(std::move(folder)) {}

    void Write(SkinPreviewWindow& window, const QString& name) {
        // Layout is flushed and events processed before grabbing, so pending layout and painting
        // reach the widget. Example: folder "shots" and name "main-home-en" give
        // "shots/main-home-en.png".
        window.Manager().FlushLayout(true);
        QApplication::processEvents();
        const QString path = folder_.filePath(name + QStringLiteral(".png"));
        // A failed save is counted and reported, but the later shots still run.
        if (window.Widget()->grab().save(path, "PNG")) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures_;
        }
    }
    int Failures() const { return failures_; }

private:
    QDir folder_;
    int failures_ = 0;
};

bool OpenWindow(SkinPreviewWindow& window) {
    if (!window.Create(nullptr, window.GetWindowClassName())) {
        std::fprintf(stderr, "cannot build %s\n", qPrintable(window.GetSkinFile()));
        return false;
    }
    // Events are processed after showing, so the window has been laid out before callers change
    // its controls.
    window.ShowWindow(true, false);
    QApplication::processEvents();
    return true;
}

// What the settings page shows once the program has loaded its settings.
void ShowSettingsAsLoaded(PaintManager& manager, UiLanguage language) {
    // A fixed home keeps the screenshots the same on every machine.
    const QString home = QStringLiteral("/home/user");
    // The two folder edits get fixed paths under the fixed home; an edit missing from the layout
    // is skipped.
    const std::pair<const char*, QString> folders[] = {
        {"edt_video", home + QStringLiteral("/Videos/ORVX")},
        {"edt_picture", home + QStringLiteral("/Pictures/ORVX")},
    };
    for (const auto& [name, folder] : folders) {
        if (UiControl* edit = manager.FindControl(QLatin1String(name))) {
            edit->SetText(folder);
        }
    }
    // Three sample formats are added and the first one selected, as after loading the settings.
    if (auto* formats = manager.Find<UiCombo>(QStringLiteral("combo_format"))) {
        for (const char* label :
             {"MJPG-1280*720-30FPS", "MJPG-1920*1080-30FPS", "YUY2-640*480-30FPS"}) {
            auto* item = new UiListLabelElement;
            item->SetText(QLatin1String(label));
            formats->Add(item);
        }
        formats->SelectItem(0, false, false);
    }
    // Only the radio for the language being shot is checked.
    const char* radio = language == UiLanguage::English ? "chk_English" : "chk_Chinese";
    if (auto* choice = manager.Find<UiCheckBox>(QLatin1String(radio))) {
        choice->SetCheck(true, false);
    }
}

// A connected camera: the placeholder gives way to the video area with a picture in it.
void ShowLivePicture(PaintManager& manager) {
    // Each dynamic_cast yields null when the control is missing or of another type; then nothing
    // changes and the shot shows the placeholder.
    auto* media = dynamic_cast<CWndUI*>(manager.FindControl(QStringLiteral("WndMedia")));
    auto* surface = media != nullptr ? dynamic_cast<MediaSurface*>(media->Surface()) : nullptr;
    if (surface == nullptr) {
        return;
    }
    surface->SetPaintHandler(
        [](QPainter& painter, const QRect& area) { DrawPipeInspectionPicture(painter, area); });
    if (UiControl* placeholder = manager.FindControl(QStringLiteral("btn_playbk"))) {
        placeholder->SetVisible(false);
    }
    media->SetVisible(true);
}

// The language is applied before the settings, then each of the four pages is shot as
// main-<page>-<language>, such as "main-home-zh".
void ShootMainWindow(ShotWriter& writer, const QString& language) {
    SkinPreviewWindow window(QStringLiteral("WinMainDlg.xml"), QStringLiteral("ORVX_LumivexClass"));
    if (!OpenWindow(window)) {
        return;
    }
    PaintManager& manager = window.Manager();
    ApplyPreviewLanguage(manager, LanguageOf(language));
    ShowSettingsAsLoaded(manager, LanguageOf(language));
    // The order matches the page indexes 0 to 3 that ShowPage receives.
    static const char* const kPages[] = {"home", "settings", "help", "contact"};
    for (int page = 0; page < 4; ++page) {
        ShowPage(manager, page);
        writer.Write(window,
                     QStringLiteral("main-%1-%2").arg(QLatin1String(kPages[page]), language));
    }
    // Back to page 0, because the recording state is a view of the home page.
    ShowPage(manager, 0);
    ShowLivePicture(manager);
    if (auto* record = manager.Find<UiCheckBox>(QStringLiteral("opt_video"))) {
        record->SetCheck(true, false);
    }
    if (auto* elapsed = manager.FindControl(QStringLiteral("lab_Recodetime"))) {
        elapsed->SetText(QStringLiteral("00:02:17"));
    }
    writer.Write(window, QStringLiteral("main-recording-%1").arg(language));
}

// The list is emptied of any items from the layout and refilled with three names, the first
// selected, so the picker never looks empty.
void ShootPicker(ShotWriter& writer, const QString& language) {
    SkinPreviewWindow window(QStringLiteral("WinSelectDev.xml"), QStringLiteral("WinSelectDev"));
    if (!OpenWindow(window)) {
        return;
    }
    PaintManager& manager = window.Manager();
    ApplyPreviewLanguage(manager, LanguageOf(language));
    if (auto* list = manager.Find<UiList>(QStringLiteral("DevList"))) {
        list->RemoveAll();
        for (const char* camera : {"USB 2.0 Camera", "HD Endoscope", "Integrated Webcam"}) {
            auto* item = new UiListLabelElement;
            item->SetText(QLatin1String(camera));
            list->Add(item);
        }
        list->SelectItem(0, false, false);
    }
    writer.Write(window, QStringLiteral("picker-%1").arg(language));
}

// The loading window has no language-dependent texts here, so it is shot once, with its spinner
// advanced three frames.
void ShootLoading(ShotWriter& writer) {
    SkinPreviewWindow window(QStringLiteral("InitLoading.xml"), QStringLiteral("WinInitLoad"));
    if (!OpenWindow(window)) {
        return;
    }
    ShowSpinnerFrame(window.FindControl(QStringLiteral("loading_init")), 3);
    writer.Write(window, QStringLiteral("loading"));
}

}  // namespace
}  // namespace orvx

int main(int argc, char** argv) {
    // QApplication must exist before the arguments are read and before any widget is built.
    QApplication app(argc, argv);
    orvx::Options options;
    if (!orvx::ParseArguments(QApplication::arguments(), options)) {
        std::fputs("usage: orvx-skin-shot [--out FOLDER] [--lang zh|en|all]\n", stderr);
        return 2;
    }
    if (!orvx::InitSkinResources()) {
        std::fputs("the skin is not compiled in\n", stderr);
        return 1;
    }
    QDir folder(options.outputFolder);
    // mkpath(".") creates the folder together with any missing parent folders.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(options.outputFolder));
        return 1;
    }
    orvx::ShotWriter writer(folder);
    // With the default options this writes 1 + 2 × (5 + 1) = 13 files: the loading window, then
    // per language five main-window shots and one picker shot.
    orvx::ShootLoading(writer);
    for (const QString& language : options.languages) {
        orvx::ShootMainWindow(writer, language);
        orvx::ShootPicker(writer, language);
    }
    return writer.Failures() == 0 ? 0 : 1;
}
