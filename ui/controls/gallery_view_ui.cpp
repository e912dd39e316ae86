/*
 * Lays the tiles out in columns that fit the width, and starts a new row under a heading whenever
 * a tile's day differs from the tile before it. Each tile's top-left corner is stored in content
 * coordinates in positions_. Scrolling is a single vertical offset, scroll_, which TileRect,
 * TilesInView and painting subtract from those positions. ClampScroll keeps that offset between 0
 * and the content height minus the view height. Relayout must run after the tiles or the width
 * change, because positions_ and headings_ are rebuilt only there; mouse presses edit the
 * selection set around an anchor and report each change by notification.
 */
#include "ui/controls/gallery_view_ui.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace orvx {

namespace {

// Space kept at the left and right edges; half of it goes above the first heading and all of it
// goes below the last row.
constexpr int kMargin = 12;
// The thumbnail box inside a tile: PaintTile centres it horizontally in the tile's frame and
// scales each picture to fit it, keeping its aspect ratio.
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
const QColor kBackground(0x20, 0x20, 0x20);
const QColor kTileColour(0x2b, 0x2f, 0x38);
const QColor kAccent(0x2d, 0x8c, 0xff);
const QColor kCaptionColour(0xdd, 0xdd, 0xdd);
const QColor kProblemColour(0xff, 0x8a, 0x80);

}  // namespace

CGalleryUI::CGalleryUI(QWidget* parent) : UiControl(parent) {
    setFocusPolicy(Qt::ClickFocus);
}

// The positions and headings are rebuilt for the new list, so the old indices in the selection and
// the anchor would point at other tiles; they are dropped.
void CGalleryUI::SetTiles(std::vector<Tile> tiles) {
    tiles_ = std::move(tiles);
    selection_.clear();
    anchor_ = -1;
    scroll_ = 0;
    Relayout();
    update();
}

void CGalleryUI::SetThumbnail(size_t index, const QImage& image, const QString& badge,
                              const QString& problem) {
    if (index >= tiles_.size())
        return;
    Tile& tile = tiles_[index];
    tile.thumbnail = image;
    // A problem text is kept only when no picture came, and a real image clears any earlier
    // problem, so the warning placeholder appears only for a null image.
    tile.problem = image.isNull() ? problem : QString();
    // An empty badge keeps the tile's current one, so a later call without a duration does not
    // erase it.
    if (!badge.isEmpty())
        tile.badge = badge;
    // Repaints only this tile, and only when it overlaps the view; a tile off screen gets its new
    // picture when it is scrolled into view.
    const QRect rect = TileRect(index);
    if (rect.intersects(this->rect()))
        update(rect);
}

void CGalleryUI::SetNoteFlag(size_t index, bool hasNote) {
    if (index < tiles_.size()) {
        tiles_[index].hasNote = hasNote;
        tiles_[index].notesDamaged = false;  // just written
        update(TileRect(index));
    }
}

void CGalleryUI::SetEmptyText(const QString& text) {
    emptyText_ = text;
    update();
}

// Indices beyond the tile count are dropped silently, and the Shift anchor is left as it was. The
// notification carries the number actually kept and is sent even when nothing changed.
void CGalleryUI::SetSelection(const std::vector<size_t>& indices) {
    selection_.clear();
    for (const size_t index : indices) {
        if (index < tiles_.size())
            selection_.insert(index);
    }
    update();
    SendNotify(QLatin1String(notify::kItemSelect), selection_.size());
}

// Columns depend only on the width, so a change of height alone skips Relayout but still clamps,
// because a taller view lowers the largest allowed offset.
void CGalleryUI::SetPos(const QRect& rect) {
    const int oldWidth = width();
    UiControl::SetPos(rect);
    if (rect.width() != oldWidth)
        Relayout();
    ClampScroll();
}

void CGalleryUI::Relayout() {
    // Example: a width of 600 gives usable 576, columns 576/176 = 3 and spare (576-528)/2 = 24, so
    // the grid starts at x 36 and is centred. A width below one tile still gives one column.
    const int usable = std::max(kTileWidth, width() - 2 * kMargin);
    columns_ = std::max(1, usable / kTileWidth);
    const int spare = (usable - columns_ * kTileWidth) / 2;
    positions_.assign(tiles_.size(), QPoint());
    headings_.clear();
    int y = kMargin / 2;
    int column = 0;
    for (size_t i = 0; i < tiles_.size(); ++i) {
        // Each change of day closes a partly filled row and starts a heading. Tiles are expected
        // to come grouped by day; a day that appears again later gets a second heading.
        if (i == 0 || tiles_[i].day != tiles_[i - 1].day) {
            if (column != 0)
                y += kTileHeight;
            column = 0;
            headings_.push_back({y, tiles_[i].dayHeading});
            y += kHeadingHeight;
        }
        positions_[i] = QPoint(kMargin + spare + column * kTileWidth, y);
        if (++column == columns_) {
            column = 0;
            y += kTileHeight;
        }
    }
    // Adds the height of a last, partly filled row.
    if (column != 0)
        y += kTileHeight;
    contentHeight_ = y + kMargin;
    ClampScroll();
}

void CGalleryUI::ClampScroll() {
    // When the content is shorter than the view the upper bound is 0, so the grid stays at the
    // top.
    scroll_ = std::clamp(scroll_, 0, std::max(0, contentHeight_ - height()));
}

QRect CGalleryUI::TileRect(size_t index) const {
    if (index >= positions_.size())
        return {};
    // An index out of range gives a null rect, which ScrollTo treats as nothing to do.
    return QRect(positions_[index] - QPoint(0, scroll_), QSize(kTileWidth, kTileHeight));
}

std::vector<size_t> CGalleryUI::TilesInView() const {
    std::vector<size_t> inView;
    for (size_t i = 0; i < positions_.size(); ++i) {
        // A tile counts as in view when any row of it lies within 0..height. The scan covers every
        // tile, so its cost grows with the tile count.
        const int top = positions_[i].y() - scroll_;
        if (top + kTileHeight > 0 && top < height())
            inView.push_back(i);
    }
    return inView;
}

void CGalleryUI::ScrollTo(size_t index) {
    const QRect rect = TileRect(index);
    if (rect.isNull())
        return;
    // For a tile above the view, this scrolls up an extra heading height so that a day heading
    // just above the tile stays visible. For a tile below, it scrolls until the tile's bottom is
    // kMargin inside the view: with height 500 and a tile bottom of 560, scroll_ grows by
    // 560-500+12 = 72.
    if (rect.top() < 0)
        scroll_ += rect.top() - kHeadingHeight;
    else if (rect.bottom() > height())
        scroll_ += rect.bottom() - height() + kMargin;
    const int before = scroll_;
    ClampScroll();
    update();
    // Notifies when the offset moved, and also when the tile was outside the view even though
    // clamping left the offset unchanged.
    if (scroll_ != before || rect.top() < 0 || rect.bottom() > height())
        SendNotify(QLatin1String(notify::kViewScrolled));
}

long CGalleryUI::HitTest(const QPoint& point) const {
    // Only tiles in view are checked. The 4-pixel inset matches the painted frame, so a click in
    // the gap between frames hits nothing.
    for (const size_t i : TilesInView()) {
        if (TileRect(i).adjusted(4, 4, -4, -4).contains(point))
            return static_cast<long>(i);
    }
    return -1;
}

void CGalleryUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        UiControl::mousePressEvent(event);
        return;
    }
    const long hit = HitTest(event->position().toPoint());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (hit < 0) {
        // A plain click on empty space clears the selection, while Ctrl or Shift keeps it; nothing
        // is sent when the selection was already empty.
        if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) && !selection_.empty()) {
            selection_.clear();
            update();
            SendNotify(QLatin1String(notify::kItemSelect), 0);
        }
        return;
    }
    const auto index = static_cast<size_t>(hit);
    // Shift with an anchor selects the inclusive range between the anchor and the hit, replacing
    // the selection unless Ctrl is held too. The anchor stays put, so further Shift clicks extend
    // from the same tile. Shift without an anchor falls through to the branches below.
    if (modifiers & Qt::ShiftModifier && anchor_ >= 0) {
        const size_t from = std::min(static_cast<size_t>(anchor_), index);
        const size_t to = std::max(static_cast<size_t>(anchor_), index);
        if (!(modifiers & Qt::ControlModifier))
            selection_.clear();
        for (size_t i = from; i <= to; ++i)
            selection_.insert(i);
    } else if (modifiers & Qt::ControlModifier) {
        // erase returns 0 when the index was absent, so these two lines toggle membership.
        if (!selection_.erase(index))
            selection_.insert(index);
        anchor_ = hit;
    } else {
        selection_ = {index};
        anchor_ = hit;
    }
    update();
    SendNotify(QLatin1String(notify::kItemSelect), selection_.size());
}

void CGalleryUI::mouseDoubleClickEvent(QMouseEvent* event) {
    const long hit = HitTest(event->position().toPoint());
    // Only a left double click on a tile notifies; any other double click is ignored and not
    // passed to the base class.
    if (event->button() == Qt::LeftButton && hit >= 0)
        SendNotify(QLatin1String(notify::kItemActivate), static_cast<uintptr_t>(hit));
}

void CGalleryUI::wheelEvent(QWheelEvent* event) {
    const int before = scroll_;
    // One wheel notch (angleDelta 120) scrolls half a tile height, 82 pixels. The integer division
    // rounds a delta under 120 down to zero.
    scroll_ -= event->angleDelta().y() / 120 * (kTileHeight / 2);
    ClampScroll();
    if (scroll_ != before) {
        update();
        SendNotify(QLatin1String(notify::kViewScrolled));
    }
    // The event is accepted even when clamping left the offset unchanged, so it does not reach the
    // parent.
    event->accept();
}

void CGalleryUI::PaintTile(QPainter& painter, size_t index, const QRect& rect) const {
    const Tile& tile = tiles_[index];
    const bool selected = selection_.contains(index);
    // Uses the same 4-pixel inset as HitTest. A selected tile gets a darkened accent fill and a
    // 2-pixel accent outline.
    const QRect frame = rect.adjusted(4, 4, -4, -4);
    QPainterPath path;
    path.addRoundedRect(frame, 6, 6);
    painter.fillPath(path, selected ? kAccent.darker(160) : kTileColour);
    if (selected) {
        painter.setPen(QPen(kAccent, 2));
        painter.drawPath(path);
    }
    // Example: the frame is 168 wide (the tile's 176 less 8), so the box sits (168-160)/2 = 4
    // pixels in from the frame's left edge.
    const QRect thumbArea(frame.left() + (frame.width() - kThumbWidth) / 2, frame.top() + 4,
                          kThumbWidth, kThumbHeight);
    if (!tile.thumbnail.isNull()) {
        // Example: a 640x360 image fits the 160x120 box as 160x90 and is centred with 15 pixels
        // above and below it.
        const QSize size = tile.thumbnail.size().scaled(thumbArea.size(), Qt::KeepAspectRatio);
        const QRect target(thumbArea.left() + (thumbArea.width() - size.width()) / 2,
                           thumbArea.top() + (thumbArea.height() - size.height()) / 2, size.width(),
                           size.height());
        painter.drawImage(target, tile.thumbnail);
    } else {
        painter.fillRect(thumbArea, QColor(0x18, 0x1a, 0x1f));
        // Without a picture, this draws a grey ellipsis while loading, or a larger warning sign
        // with the wrapped problem text below it. The sign is raised 18 pixels to leave room for
        // that text.
        painter.setPen(tile.problem.isEmpty() ? QColor(0x60, 0x66, 0x70) : kProblemColour);
        QFont font = this->font();
        font.setPixelSize(tile.problem.isEmpty() ? 28 : 34);
        painter.setFont(font);
        painter.drawText(thumbArea.adjusted(0, -18, 0, -18), Qt::AlignCenter,
                         tile.problem.isEmpty() ? QStringLiteral("…") : QStringLiteral("⚠"));
        if (!tile.problem.isEmpty()) {
            font.setPixelSize(11);
            painter.setFont(font);
            painter.drawText(thumbArea.adjusted(6, 64, -6, -4),
                             Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tile.problem);
        }
    }
    // From the widget's font, never the painter's: a day heading painted before this tile
    // leaves the painter bold.
    QFont font = this->font();
    font.setPixelSize(12);
    painter.setFont(font);
    // The duration badge sits in the thumbnail's bottom-right corner on a translucent black box.
    if (!tile.badge.isEmpty()) {
        const QRect badge(thumbArea.right() - 70, thumbArea.bottom() - 20, 66, 16);
        painter.fillRect(badge, QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, QStringLiteral("▶ ") + tile.badge);
    }
    QString flags;
    if (tile.marked)
        flags += QStringLiteral("✎");
    if (tile.hasNote)
        flags += QStringLiteral(" ✉");
    if (tile.notesDamaged)
        flags += QStringLiteral(" ⚠");
    // One rectangle under the thumbnail holds both the caption, aligned left, and the flags,
    // aligned right.
    const QRect caption(frame.left() + 8, thumbArea.bottom() + 6, frame.width() - 16, 20);
    painter.setPen(kCaptionColour);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, tile.caption);
    painter.setPen(kAccent.lighter(130));
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, flags);
}

void CGalleryUI::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), kBackground);
    // With no tiles only the empty text is drawn; headings and the scroll indicator are skipped.
    if (tiles_.empty()) {
        painter.setPen(kCaptionColour);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
        return;
    }
    // Only the headings and tiles that overlap the damaged rectangle are painted, which is what
    // keeps the update(rect) calls for single tiles cheap.
    const QRect dirty = event->rect();
    QFont headingFont = font();
    headingFont.setPixelSize(15);
    headingFont.setBold(true);
    for (const Heading& heading : headings_) {
        const QRect area(kMargin, heading.y - scroll_, width() - 2 * kMargin, kHeadingHeight);
        if (!area.intersects(dirty))
            continue;
        painter.setFont(headingFont);
        painter.setPen(Qt::white);
        painter.drawText(area.adjusted(4, 0, 0, -6), Qt::AlignLeft | Qt::AlignBottom, heading.text);
        painter.fillRect(QRect(area.left() + 4, area.bottom() - 2, area.width() - 8, 1),
                         QColor(0x4a, 0x50, 0x60));
    }
    for (const size_t index : TilesInView()) {
        const QRect tile = TileRect(index);
        if (tile.intersects(dirty))
            PaintTile(painter, index, tile);
    }
    // A thin scroll indicator when the grid is taller than the view.
    if (contentHeight_ > height() && height() > 0) {
        // The indicator's length follows the visible fraction of the content, with a minimum of
        // 24: a height of 500 and content of 2000 give 125. Its top moves across height minus
        // length as scroll_ goes from 0 to its largest value.
        const int length = std::max(24, height() * height() / contentHeight_);
        const int top = (height() - length) * scroll_ / std::max(1, contentHeight_ - height());
        painter.fillRect(QRect(width() - 6, top, 4, length), QColor(0x70, 0x78, 0x88));
    }
}

}  // namespace orvx
