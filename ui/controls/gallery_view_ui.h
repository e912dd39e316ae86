// CGalleryUI ("GalleryView" in a layout): the gallery's grid of thumbnails, grouped by day
// under a heading, newest first. It paints only the tiles in view, so a folder of thousands
// opens at once; thumbnails arrive later (SetThumbnail) and a tile shows a placeholder until
// then, or for good when its file gave no picture.
//
// Mouse: a click selects one tile, Ctrl+click adds or removes one, Shift+click selects a range;
// a double click raises "itemactivate" (wParam = index); every change of the selection raises
// "itemselect". The wheel scrolls and raises "viewscrolled", so the page can fetch the
// thumbnails now in view first. Columns follow the control's width, so maximising or
// restoring the window lays the grid out again without any rule of its own.
//
// Owner thread: the UI thread.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <set>
#include <vector>

#include "kit/control.h"
#include "kit/notification.h"

namespace orvx {

namespace notify {
inline constexpr char kItemActivate[] = "itemactivate";
inline constexpr char kViewScrolled[] = "viewscrolled";
}  // namespace notify

class CGalleryUI : public UiControl {
public:
    struct Tile {
        QString caption;      // time of the item
        QString badge;        // recordings: duration; empty for pictures
        int32_t day = 0;      // grouping key, yyyymmdd
        QString dayHeading;   // shown above the first tile of a day
        bool marked = false;  // a marked version exists
        bool hasNote = false;
        QImage thumbnail;  // null until it arrives
        QString problem;   // why there is no picture; empty while loading or when there is one
    };

    static constexpr int kTileWidth = 176;
    static constexpr int kTileHeight = 164;
    static constexpr int kHeadingHeight = 34;

    explicit CGalleryUI(QWidget* parent = nullptr);
    QString ClassName() const override { return QStringLiteral("GalleryView"); }

    // Replaces every tile (selection cleared, scrolled to the top).
    void SetTiles(std::vector<Tile> tiles);
    void SetThumbnail(size_t index, const QImage& image, const QString& badge,
                      const QString& problem);
    void SetNoteFlag(size_t index, bool hasNote);
    size_t Count() const { return tiles_.size(); }
    const Tile& TileAt(size_t index) const { return tiles_[index]; }
    // Shown in the middle while there are no tiles.
    void SetEmptyText(const QString& text);

    std::vector<size_t> Selection() const { return {selection_.begin(), selection_.end()}; }
    void SetSelection(const std::vector<size_t>& indices);

    // Where tile index is drawn now (control coordinates; may be outside the view).
    QRect TileRect(size_t index) const;
    // Indices of the tiles at least partly in view.
    std::vector<size_t> TilesInView() const;
    // Scrolls so that tile index is in view.
    void ScrollTo(size_t index);
    int ScrollOffset() const { return scroll_; }

    void SetPos(const QRect& rect) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Relayout();
    int ContentHeight() const { return contentHeight_; }
    void ClampScroll();
    long HitTest(const QPoint& point) const;  // -1: none
    void PaintTile(QPainter& painter, size_t index, const QRect& rect) const;

    std::vector<Tile> tiles_;
    std::vector<QPoint> positions_;  // top-left of each tile in content coordinates
    struct Heading {
        int y;
        QString text;
    };
    std::vector<Heading> headings_;
    int contentHeight_ = 0;
    int columns_ = 1;
    int scroll_ = 0;
    std::set<size_t> selection_;
    long anchor_ = -1;  // last plain click, start of a Shift range
    QString emptyText_;
};

}  // namespace orvx
