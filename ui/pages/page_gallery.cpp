/*
 * Runs the gallery page. It scans the picture and video folders into items_, shows one tile per
 * item in the gallery view, and loads thumbnails on worker threads that post each result back to
 * the UI thread. Click, selection, scroll and activate notifications go to handlers that act on
 * the view's selection, whose indices point into items_. Each Reload replaces items_ and the tiles
 * together and bumps generation_, so thumbnails from an earlier scan are dropped. Notes, status
 * and location are read from and written to a sidecar file per item. Message boxes, file dialogs
 * and URL opening go through hooks when those are set, otherwise through Qt.
 */
#include "ui/pages/page_gallery.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "base/qt_text.h"
#include "gallery/recording_probe.h"
#include "gallery/report.h"
#include "gallery/report_identity.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail_cache.h"
#include "gallery/thumbnail_loader.h"
#include "gallery/trash.h"
#include "kit/edit.h"
#include "kit/list.h"
#include "kit/paint_manager.h"
#include "ui/controls/gallery_view_ui.h"
#include "ui/pages/gallery_texts.h"

namespace orvx {

namespace {

// modifiedNs is in nanoseconds; dividing by a million gives the milliseconds QDateTime takes,
// shown in local time. For example, 1'500'000'000 ns becomes 1'500 ms.
QString DayHeading(int64_t modifiedNs) {
    return QDateTime::fromMSecsSinceEpoch(modifiedNs / 1'000'000)
        .toString(QStringLiteral("yyyy-MM-dd"));
}

QString TimeCaption(int64_t modifiedNs) {
    return QDateTime::fromMSecsSinceEpoch(modifiedNs / 1'000'000)
        .toString(QStringLiteral("HH:mm:ss"));
}

// A negative durationMs gives an empty string, so the tile shows no duration.
QString Duration(const gallery::Thumbnail& thumbnail) {
    return thumbnail.durationMs >= 0 ? ToQString(gallery::FormatDuration(thumbnail.durationMs))
                                     : QString();
}

// A recording named otherwise: its file time, when it ended, less its duration.
int64_t StartFromDuration(const gallery::MediaItem& item) {
    const gallery::RecordingInfo info = gallery::ProbeRecording(item.path);
    // A positive duration is subtracted only after a successful probe, turned from milliseconds
    // into nanoseconds. For example, 90'000 ms moves the time back by 90'000'000'000 ns. A failed
    // probe or a zero duration keeps the file time.
    return info.ok && info.durationMs > 0 ? item.modifiedNs - info.durationMs * 1'000'000
                                          : item.modifiedNs;
}

// When an item was taken: a recording by its start, which its name as the recorder writes it
// holds ("2026-05-02 09-02_00_000.avi", maybe with "_2" after it), else its file time less its
// duration; the file time alone is when it ended. Anything else by its file time.
int64_t TakenAtNs(const gallery::MediaItem& item) {
    if (item.kind != gallery::MediaKind::Recording)
        return item.modifiedNs;
    const QString name = ToQString(std::filesystem::path(item.path).filename().string());
    // The pattern is static, so it is compiled once. Group 1 is the date and time to the second,
    // group 2 the three-digit milliseconds, and group 3 an optional counter suffix that is
    // ignored.
    static const QRegularExpression recorderName(
        QStringLiteral(R"(^(\d{4}-\d{2}-\d{2} \d{2}-\d{2}_\d{2})_(\d{3})(_\d+)?\.avi$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = recorderName.match(name);
    if (!match.hasMatch())
        return StartFromDuration(item);
    const QDateTime start =
        QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH-mm_ss"));
    // A name that fits the pattern but holds an impossible time, such as month 13, falls back in
    // the same way as a name that does not match.
    if (!start.isValid())
        return StartFromDuration(item);
    // The parsed second is taken in local time, and the milliseconds group is added before the
    // whole is scaled to nanoseconds. For example, "..._00_123.avi" adds 123 ms to the parsed
    // second.
    return (start.toMSecsSinceEpoch() + match.captured(2).toLongLong()) * 1'000'000;
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

PageGallery::PageGallery(PaintManager* manager, const SettingsStore& settings, Hooks hooks)
    : manager_(manager), settings_(settings), hooks_(std::move(hooks)) {
    OnNotify(QLatin1String(notify::kClick), [this](Notification& n) { OnClick(n); });
    // The page's combo boxes raise the same notification: only the gallery's own selection
    // changes what the note fields show.
    OnNotify(QLatin1String(notify::kItemSelect), [this](Notification& notification) {
        // A notification without a sender is treated as coming from the view.
        if (notification.sender == nullptr || notification.sender == View())
            OnItemSelect();
    });
    OnNotify(QLatin1String(notify::kViewScrolled), [this](Notification&) { PreferTilesInView(); });
    OnNotify(QLatin1String(notify::kItemActivate), [this](Notification& n) {
        // wParam is the activated tile's index, and an index beyond items_ is ignored. The tile
        // becomes the only selection first because OpenSelected acts on the selection.
        if (View() != nullptr && n.wParam < items_.size()) {
            View()->SetSelection({static_cast<size_t>(n.wParam)});
            OpenSelected();
        }
    });
}

PageGallery::~PageGallery() {
    // Join the workers before receiver_ goes; hand-overs still queued die with it.
    loader_.reset();
}

// The view is looked up by name on each call instead of being stored, so it can be null, and each
// caller checks for that.
CGalleryUI* PageGallery::View() const {
    return manager_ == nullptr ? nullptr
                               : manager_->Find<CGalleryUI>(QStringLiteral("gallery_view"));
}

UiLanguage PageGallery::Language() const {
    // The language is read from the settings on each call, so a language change applies to the
    // next text this page shows.
    return LanguageFromSetting(settings_.Settings().language);
}

std::vector<std::string> PageGallery::Folders() const {
    // Folders from the hooks replace the settings. Otherwise the picture folder comes before the
    // video folder, both turned from UTF-16 into UTF-8 strings for the scanner.
    if (!hooks_.folders.empty())
        return hooks_.folders;
    const SettingsValues settings = settings_.Settings();
    return {QString::fromStdU16String(settings.pictureFolder).toStdString(),
            QString::fromStdU16String(settings.videoFolder).toStdString()};
}

void PageGallery::Reload() {
    loader_.reset();  // stops and joins: nothing of the previous list arrives after this
    // Any ShowThumbnail still queued from the previous list carries the old number and returns at
    // once.
    ++generation_;
    thumbnailsShown_ = 0;
    // The scan runs here on the UI thread. Its errors are kept for the status line, and damaged
    // notes are counted afresh in the loop below.
    gallery::ScanResult scan = gallery::ScanFolders(Folders());
    damagedNotes_ = 0;
    items_ = std::move(scan.items);
    listErrors_ = std::move(scan.errors);
    CGalleryUI* view = View();
    // Without a view, items_ is still replaced, but no tiles, status or thumbnail loading follow.
    if (view == nullptr)
        return;
    std::vector<CGalleryUI::Tile> tiles;
    tiles.reserve(items_.size());
    for (const gallery::MediaItem& item : items_) {
        CGalleryUI::Tile tile;
        // Captions and day groups use the time the item was taken, which for a recording is when
        // recording started, not its file time.
        const int64_t takenNs = TakenAtNs(item);
        tile.caption = TimeCaption(takenNs);
        tile.day = gallery::LocalDayOf(takenNs);
        tile.dayHeading = DayHeading(takenNs);
        tile.marked = !item.markedPath.empty();
        // Few items have notes: reading those few keeps the first paint quick.
        if (std::filesystem::exists(gallery::SidecarPathFor(item.path))) {
            const gallery::SidecarRead notes = gallery::ReadSidecar(item.path);
            tile.hasNote = !notes.data.note.empty();
            tile.notesDamaged = notes.state == gallery::SidecarState::Damaged;
            damagedNotes_ += tile.notesDamaged ? 1 : 0;
        }
        tiles.push_back(std::move(tile));
    }
    view->SetEmptyText(ToQString(GalleryTextsFor(Language()).empty));
    view->SetTiles(std::move(tiles));
    // Both calls run even when the scan found nothing; only thumbnail loading is skipped for an
    // empty list.
    FillReportChoices();
    UpdateStatus();
    if (items_.empty())
        return;
    const std::string cacheFolder =
        hooks_.thumbnailFolder.empty() ? gallery::DefaultThumbnailFolder() : hooks_.thumbnailFolder;
    // The generation is captured by value, so each callback knows which scan it belongs to.
    const uint64_t generation = generation_;
    loader_ = std::make_unique<gallery::ThumbnailLoader>(
        gallery::ThumbnailCache(cacheFolder),
        [this, generation](size_t index, gallery::Thumbnail thumbnail) {
            // Worker thread: hand over, never wait for the UI thread.
            receiver_.Post([this, generation, index, thumbnail = std::move(thumbnail)] {
                // Runs later on the UI thread through receiver_, with the thumbnail moved into the
                // posted task.
                ShowThumbnail(generation, index, thumbnail);
            });
        });
    // A marked picture's tile shows the marked version, marks and all; its own size and time
    // key the thumbnail cache, so marking it again shows the new marks.
    std::vector<gallery::MediaItem> thumbnailSources = items_;
    for (gallery::MediaItem& source : thumbnailSources) {
        // st_mtim's seconds and nanoseconds are joined into one nanosecond count like modifiedNs.
        // A marked file that cannot be stat'ed leaves the item's own picture as the source.
        struct stat marked {};
        if (source.markedPath.empty() || stat(source.markedPath.c_str(), &marked) != 0)
            continue;
        source.path = source.markedPath;
        source.modifiedNs =
            static_cast<int64_t>(marked.st_mtim.tv_sec) * 1'000'000'000 + marked.st_mtim.tv_nsec;
        source.sizeBytes = marked.st_size;
    }
    // thumbnailSources keeps the order of items_, so the index each callback reports is also the
    // tile's index.
    loader_->Start(std::move(thumbnailSources));
    PreferTilesInView();
}

// What the user looks at comes before the rest of a long folder.
void PageGallery::PreferTilesInView() {
    CGalleryUI* view = View();
    // loader_ is null before the first Reload and after a Reload that found nothing, and then
    // there is nothing to prefer.
    if (loader_ == nullptr || view == nullptr)
        return;
    const std::vector<size_t> inView = view->TilesInView();
    // Prefer takes the last one first: hand them over bottom up, so the top row comes first.
    for (auto index = inView.rbegin(); index != inView.rend(); ++index) {
        // Tiles that already show a thumbnail or a problem are skipped, so scrolling back over
        // loaded rows asks for nothing.
        if (view->TileAt(*index).thumbnail.isNull() && view->TileAt(*index).problem.isEmpty())
            loader_->Prefer(*index);
    }
}

void PageGallery::ShowThumbnail(uint64_t generation, size_t index,
                                const gallery::Thumbnail& thumbnail) {
    CGalleryUI* view = View();
    // Drops results from an earlier scan, and indices beyond the current tiles.
    if (generation != generation_ || view == nullptr || index >= view->Count())
        return;
    // Counts every result shown, failed ones included.
    ++thumbnailsShown_;
    // The tile is small: it shows the reason; the path is the tile's own.
    std::string problem = thumbnail.error;
    // Either path may have been the thumbnail's source, so both are stripped. For example,
    // "/pics/a.jpg: cannot decode" loses the path and then the ": ", leaving "cannot decode".
    for (const std::string& path : {items_[index].markedPath, items_[index].path}) {
        if (!path.empty() && problem.starts_with(path))
            problem.erase(0, path.size());
    }
    while (!problem.empty() && (problem.front() == ':' || problem.front() == ' '))
        problem.erase(0, 1);
    view->SetThumbnail(index, thumbnail.image, Duration(thumbnail), ToQString(problem));
}

std::vector<size_t> PageGallery::Selected() const {
    CGalleryUI* view = View();
    return view == nullptr ? std::vector<size_t>{} : view->Selection();
}

void PageGallery::UpdateStatus() {
    UiControl* status = manager_->FindControl(QStringLiteral("lab_gallery_status"));
    if (status == nullptr)
        return;
    const GalleryTexts& texts = GalleryTextsFor(Language());
    // arg fills the lowest-numbered marker first, so the item count goes into %1 and the selection
    // size into %2.
    QString text = ToQString(texts.status).arg(items_.size()).arg(Selected().size());
    // The selected item's own damaged notes take precedence over the folder-wide count, and only
    // one of the two is appended. Folder listing errors follow, joined by semicolons.
    if (!selectedNoteProblem_.empty())
        text += QStringLiteral(" · ") + ToQString(texts.damagedNote);
    else if (damagedNotes_ > 0)
        text += QStringLiteral(" · ") + ToQString(texts.damagedNotesCount).arg(damagedNotes_);
    if (!listErrors_.empty()) {
        QStringList errors;
        for (const std::string& error : listErrors_)
            errors << ToQString(error);
        text +=
            QStringLiteral(" · ") + ToQString(texts.listErrors) + errors.join(QStringLiteral("; "));
    }
    status->SetText(text);
}

void PageGallery::OnItemSelect() {
    const std::vector<size_t> selected = Selected();
    // Cleared first, so an empty or multiple selection shows no note problem.
    selectedNoteProblem_.clear();
    if (auto* edit = manager_->Find<UiEdit>(QStringLiteral("edt_gallery_note"))) {
        QString note;
        // Fields are filled only for exactly one selected item. With none or several, the note
        // edit is emptied and status and location show a default Sidecar.
        if (selected.size() == 1) {
            const gallery::SidecarRead read = gallery::ReadSidecar(items_[selected.front()].path);
            note = ToQString(read.data.note);
            selectedNoteProblem_ = read.error;
        }
        edit->SetText(note);
    }
    gallery::Sidecar notes;
    // The sidecar is read again here, so status and location are filled even when the note edit is
    // missing.
    if (selected.size() == 1)
        notes = gallery::ReadSidecar(items_[selected.front()].path).data;
    if (auto* combo = manager_->Find<UiCombo>(QStringLiteral("combo_gallery_status")))
        combo->SelectItem(static_cast<int>(notes.status), false, false);
    if (auto* edit = manager_->Find<UiEdit>(QStringLiteral("edt_gallery_location")))
        edit->SetText(ToQString(notes.location));
    UpdateStatus();
}

std::string PageGallery::IdentityFile() const {
    return hooks_.reportIdentityFile.empty() ? gallery::DefaultReportIdentityFile()
                                             : hooks_.reportIdentityFile;
}

// The status and items-per-page choices in the page's language, and the remembered company
// and logo while the user has not typed another.
void PageGallery::FillReportChoices() {
    const gallery::ReportTexts& texts = gallery::ReportTextsFor(
        Language() == UiLanguage::Chinese ? gallery::ReportLanguage::Chinese
                                          : gallery::ReportLanguage::English);
    // Refilling keeps the user's choice by index: the current selection, or 0 when there is none,
    // is clamped to the new list's last index. For example, index 3 survives a language change
    // because both languages have four entries.
    const auto fill = [this](const char* name, const QStringList& labels) {
        auto* combo = manager_->Find<UiCombo>(QLatin1String(name));
        if (combo == nullptr)
            return;
        const int current = std::max(0, combo->GetCurSel());
        combo->RemoveAll();
        for (int i = 0; i < labels.size(); ++i) {
            auto* item = new UiListLabelElement;
            item->SetText(labels[i]);
            combo->AddAt(item, i);
        }
        combo->SelectItem(std::min(current, static_cast<int>(labels.size()) - 1), false, false);
    };
    fill("combo_gallery_status", {ToQString(texts.statusNone), ToQString(texts.statusOk),
                                  ToQString(texts.statusMonitor), ToQString(texts.statusDefect)});
    QStringList perPage;
    // These four counts (1, 2, 4, 6) must stay in step with kPerPage in ExportReport, which maps
    // the combo index back through the same numbers.
    for (const int count : {1, 2, 4, 6})
        perPage << ToQString(texts.perPage).arg(count);
    fill("combo_report_per_page", perPage);
    const gallery::ReportIdentity identity = gallery::ReadReportIdentity(IdentityFile());
    auto* company = manager_->Find<UiEdit>(QStringLiteral("edt_report_company"));
    // Only an empty company edit takes the remembered company, so a refill does not overwrite what
    // the user typed.
    if (company != nullptr && company->Text().isEmpty())
        company->SetText(ToQString(identity.company));
    // The logo is taken from the identity file only while none has been chosen in this session.
    if (logoPath_.empty())
        logoPath_ = identity.logoPath;
    if (UiControl* button = manager_->FindControl(QStringLiteral("btn_report_logo"));
        button != nullptr && !logoPath_.empty())
        button->setToolTip(ToQString(logoPath_));
}

void PageGallery::ChooseLogo() {
    const GalleryTexts& texts = GalleryTextsFor(Language());
    const QString title = ToQString(gallery::ReportTextsFor(Language() == UiLanguage::Chinese
                                                                ? gallery::ReportLanguage::Chinese
                                                                : gallery::ReportLanguage::English)
                                        .chooseLogo);
    std::optional<QString> chosen;
    // A hook returns nullopt to cancel, and the Qt dialog's empty path means the same.
    if (hooks_.chooseLogo) {
        chosen = hooks_.chooseLogo(title);
    } else {
        const QString path =
            QFileDialog::getOpenFileName(manager_->PaintWindow(), title, ToQString(logoPath_),
                                         QStringLiteral("*.png *.jpg *.jpeg *.bmp"));
        if (!path.isEmpty())
            chosen = path;
    }
    if (!chosen)
        return;
    const std::string path = chosen->toStdString();
    // CheckLogo returns an empty string for a usable file. Otherwise its message is shown and the
    // previous logo stays.
    const std::string problem = gallery::CheckLogo(path);
    if (!problem.empty()) {
        Inform(ToQString(texts.errorCaption), ToQString(problem));
        return;
    }
    // The logo is kept in memory before the identity file is written, so a failed write still
    // leaves it in use for this session's reports.
    logoPath_ = path;
    if (UiControl* button = manager_->FindControl(QStringLiteral("btn_report_logo")))
        button->setToolTip(*chosen);
    // Read, change, write: the remembered company is kept while only the logo changes.
    gallery::ReportIdentity identity = gallery::ReadReportIdentity(IdentityFile());
    identity.logoPath = logoPath_;
    std::string error;
    if (!gallery::WriteReportIdentity(IdentityFile(), identity, &error))
        Inform(ToQString(texts.errorCaption), ToQString(error));
}

void PageGallery::OnClick(Notification& notification) {
    if (notification.sender == nullptr)
        return;
    struct ButtonAction {
        QLatin1String name;
        void (PageGallery::*action)();
    };
    // The first name that matches runs its handler. Any other click, including clicks on the
    // page's other controls, is ignored.
    static const ButtonAction kButtons[] = {
        {QLatin1String("btn_gallery_open"), &PageGallery::OpenSelected},
        {QLatin1String("btn_gallery_folder"), &PageGallery::ShowSelectedInFolder},
        {QLatin1String("btn_gallery_delete"), &PageGallery::DeleteSelected},
        {QLatin1String("btn_gallery_mark"), &PageGallery::MarkSelected},
        {QLatin1String("btn_gallery_note_save"), &PageGallery::SaveNote},
        {QLatin1String("btn_gallery_report"), &PageGallery::ExportReport},
        {QLatin1String("btn_report_logo"), &PageGallery::ChooseLogo},
        {QLatin1String("btn_gallery_reload"), &PageGallery::Reload},
    };
    const QString name = notification.sender->Name();
    for (const ButtonAction& button : kButtons) {
        if (name == button.name) {
            (this->*button.action)();
            return;
        }
    }
}

void PageGallery::Inform(const QString& caption, const QString& text) {
    // When hooks_.inform is set it replaces the modal box entirely.
    if (hooks_.inform)
        hooks_.inform(caption, text);
    else
        QMessageBox::information(manager_->PaintWindow(), caption, text);
}

bool PageGallery::Confirm(const QString& caption, const QString& text) {
    if (hooks_.confirm)
        return hooks_.confirm(caption, text);
    // Any answer other than Yes, including closing the box, counts as no.
    return QMessageBox::question(manager_->PaintWindow(), caption, text) == QMessageBox::Yes;
}

bool PageGallery::Open(const QUrl& url) {
    // On failure the local path follows the openFailed text; a URL that is not a local file gives
    // an empty path.
    const bool opened = hooks_.openUrl ? hooks_.openUrl(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        const GalleryTexts& texts = GalleryTextsFor(Language());
        Inform(ToQString(texts.errorCaption), ToQString(texts.openFailed) + url.toLocalFile());
    }
    return opened;
}

void PageGallery::OpenSelected() {
    const GalleryTexts& texts = GalleryTextsFor(Language());
    const std::vector<size_t> selected = Selected();
    if (selected.empty()) {
        Inform(ToQString(texts.caption), ToQString(texts.selectFirst));
        return;
    }
    // Each item opens on its own, its marked version before its own file. A failure reports and
    // goes on to the next item.
    for (const size_t index : selected) {
        const gallery::MediaItem& item = items_[index];
        Open(QUrl::fromLocalFile(ToQString(item.markedPath.empty() ? item.path : item.markedPath)));
    }
}

void PageGallery::ShowSelectedInFolder() {
    const GalleryTexts& texts = GalleryTextsFor(Language());
    const std::vector<size_t> selected = Selected();
    if (selected.empty()) {
        Inform(ToQString(texts.caption), ToQString(texts.selectFirst));
        return;
    }
    std::vector<std::string> folders;
    // Selected items in the same folder open it once: folders are collected in first-seen order
    // without duplicates.
    for (const size_t index : selected) {
        const std::string folder = FolderOf(items_[index].path);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    for (const std::string& folder : folders)
        Open(QUrl::fromLocalFile(ToQString(folder)));
}

void PageGallery::DeleteSelected() {
    const GalleryTexts& texts = GalleryTextsFor(Language());
    const std::vector<size_t> selected = Selected();
    if (selected.empty()) {
        Inform(ToQString(texts.caption), ToQString(texts.selectFirst));
        return;
    }
    if (!Confirm(ToQString(texts.caption), ToQString(texts.confirmDelete).arg(selected.size())))
        return;
    const std::string trash =
        hooks_.homeTrash.empty() ? gallery::DefaultHomeTrash() : hooks_.homeTrash;
    QStringList failures;
    for (const size_t index : selected) {
        const gallery::MediaItem& item = items_[index];
        // The picture first: when it cannot go, its marked version and notes stay with it.
        gallery::TrashResult moved = gallery::MoveToTrash(item.path, trash);
        if (!moved.ok) {
            failures << ToQString(moved.error);
            continue;
        }
        // Companions move only after their picture has moved. An empty marked path or a companion
        // that is already gone is skipped, and a failure is listed without stopping the rest.
        for (const std::string& companion : {item.markedPath, gallery::SidecarPathFor(item.path)}) {
            if (companion.empty() || !std::filesystem::exists(companion))
                continue;
            moved = gallery::MoveToTrash(companion, trash);
            if (!moved.ok)
                failures << ToQString(moved.error);
        }
    }
    // Reload runs even after failures, because indices into items_ are stale once any file has
    // moved. The failures are shown after the list is refreshed.
    Reload();
    if (!failures.isEmpty())
        Inform(ToQString(texts.errorCaption), ToQString(texts.deleteFailed) + QStringLiteral("\n") +
                                                  failures.join(QStringLiteral("\n")));
}

void PageGallery::MarkSelected() {
    const GalleryTexts& texts = GalleryTextsFor(Language());
    const std::vector<size_t> selected = Selected();
    // Marking needs exactly one item, and the message tells no selection apart from several.
    if (selected.size() != 1) {
        Inform(ToQString(texts.caption),
               ToQString(selected.empty() ? texts.selectFirst : texts.selectOne));
        return;
    }
    const gallery::MediaItem& item = items_[selected.front()];
    if (item.kind != gallery::MediaKind::Picture) {
        Inform(ToQString(texts.caption), ToQString(texts.onlyPictures));
        return;
    }
    // Without an annotate hook, marking does nothing.
    if (!hooks_.annotate)
        return;
    // The path is copied because Reload replaces items_, which leaves item referring to storage
    // that is gone.
    const std::string picture = item.path;
    hooks_.annotate(picture);
    Reload();
    // Keep the marked picture selected after the reload.
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].path == picture && View() != nullptr) {
            View()->SetSelection({i});
            View()->ScrollTo(i);
        }
    }
}

void PageGallery::SaveNote() {
    const GalleryTexts& texts = GalleryTextsFor(Language());
    const std::vector<size_t> selected = Selected();
    if (selected.size() != 1) {
        Inform(ToQString(texts.caption),
               ToQString(selected.empty() ? texts.selectFirst : texts.selectOne));
        return;
    }
    auto* edit = manager_->Find<UiEdit>(QStringLiteral("edt_gallery_note"));
    if (edit == nullptr)
        return;
    const gallery::MediaItem& item = items_[selected.front()];
    // The read data is copied first, so fields this page does not edit survive; only note, status
    // and location are replaced.
    const gallery::SidecarRead previous = gallery::ReadSidecar(item.path);
    gallery::Sidecar notes = previous.data;  // keeps the marked version and its digest
    notes.note = edit->Text().toStdString();
    // A combo with no selection (-1) leaves the stored status as read.
    if (auto* combo = manager_->Find<UiCombo>(QStringLiteral("combo_gallery_status"));
        combo != nullptr && combo->GetCurSel() >= 0)
        notes.status = static_cast<gallery::ItemStatus>(combo->GetCurSel());
    if (auto* location = manager_->Find<UiEdit>(QStringLiteral("edt_gallery_location")))
        notes.location = location->Text().trimmed().toStdString();
    const gallery::SidecarWrite written = gallery::WriteSidecar(item.path, notes);
    if (!written.ok) {
        Inform(ToQString(texts.errorCaption),
               ToQString(texts.noteFailed) + ToQString(written.error));
        return;
    }
    selectedNoteProblem_.clear();
    // When the write set aside a damaged file, the folder-wide damaged count drops by one and
    // never goes below zero.
    if (!written.keptDamaged.empty() && damagedNotes_ > 0)
        --damagedNotes_;
    // Only this tile's note flag is updated; there is no full Reload.
    if (CGalleryUI* view = View())
        view->SetNoteFlag(selected.front(), !notes.note.empty());
    UpdateStatus();
    if (!written.keptDamaged.empty())
        Inform(ToQString(texts.caption),
               ToQString(texts.noteKeptDamaged).arg(ToQString(written.keptDamaged)));
}

void PageGallery::ExportReport() {
    const GalleryTexts& texts = GalleryTextsFor(Language());
    std::vector<size_t> selected = Selected();
    if (selected.empty()) {
        Inform(ToQString(texts.caption), ToQString(texts.selectFirst));
        return;
    }
    // Missing edits read as empty, and every text is trimmed before it goes into the request.
    const auto text = [this](const char* name) {
        auto* edit = manager_->Find<UiEdit>(QLatin1String(name));
        return edit == nullptr ? QString() : edit->Text().trimmed();
    };
    gallery::ReportRequest request;
    request.title = text("edt_report_title").toStdString();
    request.place = text("edt_report_place").toStdString();
    request.inspector = text("edt_report_inspector").toStdString();
    request.number = text("edt_report_number").toStdString();
    request.company = text("edt_report_company").toStdString();
    request.conclusion = text("edt_report_conclusion").toStdString();
    request.recommendations = text("edt_report_recommendations").toStdString();
    request.logoPath = logoPath_;
    if (auto* combo = manager_->Find<UiCombo>(QStringLiteral("combo_report_per_page"))) {
        constexpr int kPerPage[] = {1, 2, 4, 6};
        const int choice = combo->GetCurSel();
        // Index 0 to 3 maps to 1, 2, 4 or 6 items per page, so index 2 gives 4. No selection gives
        // 1.
        request.itemsPerPage = choice >= 0 && choice < 4 ? kPerPage[choice] : 1;
    }
    // The title is checked before any dialog, so a missing title never opens the save dialog.
    if (request.title.empty()) {
        Inform(ToQString(texts.caption), ToQString(texts.titleNeeded));
        return;
    }
    // Letter where the user's locale measures in inches, A4 elsewhere.
    request.pageFormat = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem
                             ? gallery::PageFormat::Letter
                             : gallery::PageFormat::A4;
    request.language = Language() == UiLanguage::Chinese ? gallery::ReportLanguage::Chinese
                                                         : gallery::ReportLanguage::English;
    // An inspection reads in the order it was done: oldest first.
    std::sort(selected.begin(), selected.end(),
              [this](size_t a, size_t b) { return items_[a].modifiedNs < items_[b].modifiedNs; });
    for (const size_t index : selected)
        request.files.push_back(items_[index].path);

    // After sorting, the suggestion sits in the oldest item's folder, named "report-" followed by
    // the current local time to the minute.
    const QString suggested =
        ToQString(FolderOf(items_[selected.front()].path)) + QStringLiteral("/report-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmm")) +
        QStringLiteral(".pdf");
    std::optional<QString> path;
    if (hooks_.chooseReportPath) {
        path = hooks_.chooseReportPath(ToQString(texts.saveReportTitle), suggested);
    } else {
        const QString chosen =
            QFileDialog::getSaveFileName(manager_->PaintWindow(), ToQString(texts.saveReportTitle),
                                         suggested, QStringLiteral("PDF (*.pdf)"));
        if (!chosen.isEmpty())
            path = chosen;
    }
    if (!path)
        return;
    // The dialog asked before a file it was given could be replaced; a name that gets ".pdf"
    // added here is another file, which nobody was asked about.
    request.output = gallery::OutputPolicy::ReplaceExisting;
    // A chosen "inspection" becomes "inspection.pdf" with KeepExisting. "inspection.PDF" is taken
    // as it is and may be replaced.
    if (!path->endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        *path += QStringLiteral(".pdf");
        request.output = gallery::OutputPolicy::KeepExisting;
    }
    // The report is drawn here, on the UI thread (QPainter and fonts); it takes a second or two
    // for fifty items, so the pointer says so.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    gallery::ReportResult result = gallery::WriteReport(request, path->toStdString());
    // The cursor is restored before any message box, so the boxes below do not show the wait
    // cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!result.ok) {
        Inform(ToQString(texts.errorCaption),
               ToQString(texts.reportFailed) + ToQString(result.error));
        return;
    }
    // The company is remembered for the next report (the logo when it is chosen).
    gallery::ReportIdentity identity = gallery::ReadReportIdentity(IdentityFile());
    if (identity.company != request.company) {
        identity.company = request.company;
        std::string error;
        if (!gallery::WriteReportIdentity(IdentityFile(), identity, &error))
            result.warnings.push_back(error);
    }
    if (!result.warnings.empty()) {
        QStringList lines;
        for (const std::string& warning : result.warnings)
            lines << ToQString(warning);
        Inform(ToQString(texts.caption), ToQString(texts.reportWarnings) + QStringLiteral("\n") +
                                             lines.join(QStringLiteral("\n")));
    }
    // The report is written: a machine without a PDF viewer gets where it is, not an error.
    const QUrl report = QUrl::fromLocalFile(*path);
    // The report is opened directly, not through Open, so failing to open it gives the
    // reportNotOpened hint with the path instead of an error box.
    if (!(hooks_.openUrl ? hooks_.openUrl(report) : QDesktopServices::openUrl(report)))
        Inform(ToQString(texts.caption), ToQString(texts.reportNotOpened).arg(*path));
}

}  // namespace orvx
