// PageGallery: the handler of the gallery page (page 4, "vw_gallery", "PageGallery.xml"): the
// pictures and recordings of the configured video and picture folders as a grid of thumbnails
// (CGalleryUI "gallery_view"), with opening an item in the system's viewer, showing it in its
// folder, moving items to the trash, marking a picture, a note per item and the inspection
// report of the selected items.
//
// It takes every "click", "itemselect" and "itemactivate" from inside the page. Thumbnails are
// made by a ThumbnailLoader on worker threads and handed back by queued calls on the UI thread;
// a reload stops the old loader first, so a late thumbnail never lands on the wrong tile.
//
// Owner thread: the UI thread. The paint manager (the main window's) is not owned and must
// outlive the handler.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/owner_thread_queue.h"
#include "base/settings_store.h"
#include "gallery/media_scan.h"
#include "gallery/thumbnail.h"
#include "kit/notification.h"
#include "ui/pages/language_texts.h"

namespace orvx {

namespace gallery {
class ThumbnailLoader;
}
class CGalleryUI;
class PaintManager;

class PageGallery : public NotifyPump {
public:
    // The page's ways out to the desktop; tests give their own. Empty members use the desktop:
    // QDesktopServices::openUrl (xdg-open), QMessageBox, QFileDialog.
    struct Hooks {
        std::function<bool(const QUrl&)> openUrl;
        std::function<bool(const QString& caption, const QString& text)> confirm;
        std::function<void(const QString& caption, const QString& text)> inform;
        std::function<std::optional<QString>(const QString& title, const QString& suggested)>
            chooseReportPath;
        // The logo file for reports; nullopt when the user cancels.
        std::function<std::optional<QString>(const QString& title)> chooseLogo;
        std::string reportIdentityFile;  // "" = gallery::DefaultReportIdentityFile()
        // Opens the annotator on a picture; the page reloads when it returns.
        std::function<void(const std::string& picture)> annotate;
        std::string homeTrash;             // "" = the user's home trash
        std::string thumbnailFolder;       // "" = the per-user thumbnail cache
        std::vector<std::string> folders;  // empty = the settings' video and picture folders
    };

    // settings: where the page reads the language and the folders to list (the viewer's
    // Application); not owned, it outlives the page.
    PageGallery(PaintManager* manager, const SettingsStore& settings, Hooks hooks = {});
    ~PageGallery() override;

    // Replaces the ways out (tests; the main window sets the annotator).
    void SetHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    Hooks& CurrentHooks() { return hooks_; }

    // Lists the folders again and starts filling in thumbnails. The main window calls it when
    // the page is shown.
    void Reload();

    // The actions of the page's buttons, also reachable directly.
    void OpenSelected();
    void ShowSelectedInFolder();
    void DeleteSelected();
    void MarkSelected();
    void SaveNote();
    void ExportReport();
    // Asks for the company's logo, checks it and remembers it for the next reports.
    void ChooseLogo();

    const std::vector<gallery::MediaItem>& Items() const { return items_; }
    // Thumbnails that have arrived on the UI thread since the last Reload.
    size_t ThumbnailsShown() const { return thumbnailsShown_; }

private:
    void OnClick(Notification& notification);
    void OnItemSelect();
    void ShowThumbnail(uint64_t generation, size_t index, const gallery::Thumbnail& thumbnail);
    void UpdateStatus();
    void FillReportChoices();
    std::string IdentityFile() const;
    void PreferTilesInView();
    std::vector<size_t> Selected() const;
    std::vector<std::string> Folders() const;
    UiLanguage Language() const;
    CGalleryUI* View() const;
    void Inform(const QString& caption, const QString& text);
    bool Confirm(const QString& caption, const QString& text);
    bool Open(const QUrl& url);

    PaintManager* manager_;          // not owned
    const SettingsStore& settings_;  // not owned
    Hooks hooks_;
    OwnerThreadQueue receiver_;  // the loader's hand-overs to the UI thread
    std::unique_ptr<gallery::ThumbnailLoader> loader_;
    uint64_t generation_ = 0;
    std::vector<gallery::MediaItem> items_;
    std::vector<std::string> listErrors_;
    std::string selectedNoteProblem_;
    size_t thumbnailsShown_ = 0;
    size_t damagedNotes_ = 0;  // notes files of listed items that cannot be read
    std::string logoPath_;     // the remembered or chosen logo; "" = none
};

}  // namespace orvx
