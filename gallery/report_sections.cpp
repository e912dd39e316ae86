/*
 * Draws the report's page sections inside the bands that Geometry gives: the cover text and
 * signature, contact sheets, pages of several items with captions, and the two-column digest
 * appendix. The sizing helpers (SignatureTop, ContactGrid, SheetRowsFitting, DigestRows,
 * AppendixRowsPerPage) use the same numbers as the drawing, so the caller can paginate before
 * drawing. CoverText runs with a null painter to measure only. Pictures are loaded no larger than
 * kPictureDpi over their printed area. A picture that cannot be loaded on an item page is recorded
 * in the result and drawn as a grey frame with its reason.
 */
#include "gallery/report_sections.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/qt_text.h"
#include "gallery/thumbnail.h"

namespace orvx::gallery::report_draw {

namespace {

// Pictures are decoded at most at this many dots per inch of their printed size.
constexpr double kPictureDpi = 200.0;
// Gap between the cells of a shared item page, both across and down.
constexpr double kGapMm = 5.0;
// JPEG quality of the round trip in Settled.
constexpr int kSettleQuality = 80;

// Converts a printed area in device dots to a pixel box. With DotsPerMm 47.24, a width of 4724
// dots gives ceil(4724 × 200 / 25.4 / 47.24) = ceil(787.3) = 788 pixels. Each side is at least 1.
QSize PrintBox(const Geometry& g, QSizeF area) {
    const double scale = kPictureDpi / 25.4 / g.DotsPerMm();
    return QSize(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                 std::max(1, static_cast<int>(std::ceil(area.height() * scale))));
}

// The set drops repeated sizes and sorts them by width, then height. Items without a positive size
// are left out, so the result is empty when none is known.
QString ResolutionsOf(const std::vector<ReportItem>& items) {
    std::set<std::pair<int32_t, int32_t>> sizes;
    for (const ReportItem& item : items) {
        if (item.width > 0 && item.height > 0)
            sizes.emplace(item.width, item.height);
    }
    QStringList parts;
    for (const auto& [w, h] : sizes)
        parts << QStringLiteral("%1 × %2").arg(w).arg(h);
    return parts.join(QStringLiteral(", "));
}

// Distinct non-empty camera texts, sorted by QString order and joined with commas.
QString CamerasOf(const std::vector<ReportItem>& items, const ReportTexts& texts) {
    std::set<QString> cameras;
    for (const ReportItem& item : items) {
        if (const QString camera = CameraText(item, texts); !camera.isEmpty())
            cameras.insert(camera);
    }
    return QStringList(cameras.begin(), cameras.end()).join(QStringLiteral(", "));
}

bool AnyMeasured(const std::vector<ReportItem>& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const ReportItem& item) { return !item.measurements.empty(); });
}

// Uses the earliest and latest taken.ms, not the first and last items. When both fall on the same
// local day, the end shows only HH:mm. An empty list gives empty text, which the cover shows as
// notRecorded.
QString TimeRangeOf(const std::vector<ReportItem>& items) {
    if (items.empty())
        return {};
    const auto [first, last] = std::minmax_element(
        items.begin(), items.end(),
        [](const ReportItem& a, const ReportItem& b) { return a.taken.ms < b.taken.ms; });
    const int64_t from = first->taken.ms, to = last->taken.ms;
    const bool sameDay = LocalTime(from, "yyyyMMdd") == LocalTime(to, "yyyyMMdd");
    return LocalTime(from, "yyyy-MM-dd HH:mm") + QStringLiteral(" – ") +
           LocalTime(to, sameDay ? "HH:mm" : "yyyy-MM-dd HH:mm");
}

// "3 (elbow), 7, 12" of the items with status, by number; empty when none.
QString FindingsOf(const std::vector<ReportItem>& items, ItemStatus status) {
    // Numbers are 1-based positions in items, the same numbering the contact sheet and the item
    // pages show.
    QStringList parts;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].status != status)
            continue;
        QString part = QString::number(i + 1);
        if (!items[i].location.empty())
            part += QStringLiteral(" (") + ToQString(items[i].location) + QStringLiteral(")");
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

int CountOf(const std::vector<ReportItem>& items, ItemStatus status) {
    return static_cast<int>(std::count_if(
        items.begin(), items.end(), [status](const auto& item) { return item.status == status; }));
}

// Shows only the file name in place of the full shown path inside the error.
QString MissingPictureReason(const ReportItem& item, const std::string& error) {
    QString reason = ToQString(error);
    reason.replace(ToQString(item.shownPath), FileName(item.shownPath));
    return reason;
}

// The PDF writer stores pictures as JPEG at a high quality setting. A picture that has been
// through a JPEG of medium quality first keeps nearly the same look at the same size but
// leaves the writer much less detail to store (each 8 x 8 block already quantised), so the
// report of hundreds of pictures stays small.
QImage Settled(const QImage& picture) {
    // On any failure to encode or decode, the picture is used as it came.
    std::string error;
    const std::string jpeg = EncodeJpeg(picture, kSettleQuality, &error);
    if (jpeg.empty())
        return picture;
    const QImage settled = DecodeJpegScaled(jpeg, QSize(), &error);
    return settled.isNull() ? picture : settled;
}

}  // namespace

// A marked item is loaded as a picture whatever its kind. A failed load adds the error to both
// warnings and missingPictures. The grey frame takes the recorded aspect when the size is known,
// else the whole area.
void DrawItemPicture(QPainter& painter, const Geometry& g, const ReportItem& item,
                     const QRectF& area, QSize box, const ReportTexts& texts,
                     ReportResult& result) {
    std::string error;
    const MediaKind kind = item.marked ? MediaKind::Picture : item.kind;
    const QImage picture = LoadPicture(item.shownPath, kind, box, &error);
    if (picture.isNull()) {
        result.warnings.push_back(error);
        result.missingPictures.push_back(error);
        const QRectF frame = item.width > 0 && item.height > 0
                                 ? FitPictureRect(QSizeF(item.width, item.height), area)
                                 : area;
        // An empty fitted frame falls back to the whole area.
        painter.fillRect(frame.isEmpty() ? area : frame, QColor(235, 235, 235));
        painter.setFont(g.captionFont);
        painter.drawText(
            area.adjusted(g.textLine, 0, -g.textLine, 0), Qt::AlignCenter | Qt::TextWordWrap,
            ToQString(texts.noPicture) + QStringLiteral("\n") + MissingPictureReason(item, error));
        return;
    }
    painter.drawImage(FitPictureRect(QSizeF(picture.size()), area), Settled(picture));
}

// The same path draws when painter is given and only measures when it is null, so the measured
// height always matches the drawing. The head holds the logo, fitted into 55 × 22 mm, and the
// company name to its right in at most 2 lines. The heading, the title in at most 3 lines and the
// label/value rows follow.
double CoverText(QPainter* painter, const Geometry& g, const ReportRequest& request,
                 const std::vector<ReportItem>& items, const ReportTexts& texts,
                 int64_t createdAtMs, const QImage& logo, QPaintDevice* device) {
    double y = g.content.top();
    const double mm = g.DotsPerMm();
    double headTop = y, headBottom = y;
    double companyLeft = g.content.left();
    if (!logo.isNull()) {
        const QRectF logoRect =
            FitPictureRect(QSizeF(logo.size()), QRectF(g.content.left(), y, 55 * mm, 22 * mm));
        if (painter != nullptr)
            painter->drawImage(logoRect, logo);
        companyLeft = logoRect.right() + 6 * mm;
        headBottom = std::max(headBottom, logoRect.bottom());
    }
    if (!request.company.empty()) {
        const QStringList lines = WrapAtMost(ToQString(request.company), g.headingFont,
                                             g.content.right() - companyLeft, 2, device);
        if (painter != nullptr) {
            painter->setFont(g.headingFont);
            DrawLines(*painter, lines, companyLeft, headTop, g.headingLine);
        }
        headBottom = std::max(headBottom, headTop + g.headingLine * lines.size());
    }
    // When neither a logo nor a company name was placed, the heading starts one text line below
    // the top.
    y = headBottom > headTop ? headBottom + g.textLine : y + g.textLine;

    if (painter != nullptr) {
        painter->setFont(g.headingFont);
        painter->setPen(QColor(45, 140, 255));
        DrawLines(*painter, {ToQString(texts.heading)}, g.content.left(), y, g.headingLine);
        painter->setPen(Qt::black);
    }
    y += g.headingLine * 1.3;
    const double titleLine = QFontMetricsF(g.titleFont, device).lineSpacing();
    const QStringList title =
        WrapAtMost(ToQString(request.title), g.titleFont, g.content.width(), 3, device);
    if (painter != nullptr) {
        painter->setFont(g.titleFont);
        DrawLines(*painter, title, g.content.left(), y, titleLine);
    }
    y += titleLine * title.size() + g.textLine * 0.6;

    // Empty values are shown as the notRecorded text rather than left blank.
    const QString none = ToQString(texts.notRecorded);
    const auto orNone = [&none](const QString& value) { return value.isEmpty() ? none : value; };
    std::vector<FieldRow> rows;
    if (!request.number.empty())
        rows.push_back({ToQString(texts.reportNumber), ToQString(request.number), false, 2});
    rows.push_back({ToQString(texts.place), orNone(ToQString(request.place)), false, 3});
    rows.push_back({ToQString(texts.inspector), orNone(ToQString(request.inspector)), false, 2});
    rows.push_back({ToQString(texts.createdAt), LocalTime(createdAtMs), false, 1});
    rows.push_back({ToQString(texts.timeRange), orNone(TimeRangeOf(items)), false, 2});
    rows.push_back({ToQString(texts.timeZone), TimeZoneText(createdAtMs), false, 1});
    rows.push_back({ToQString(texts.camera), orNone(CamerasOf(items, texts)), false, 2});
    rows.push_back({ToQString(texts.resolution), orNone(ResolutionsOf(items)), false, 2});
    rows.push_back({ToQString(texts.itemCount), QString::number(items.size()), false, 1});
    if (AnyMeasured(items))
        rows.push_back({ToQString(texts.measurements), ToQString(texts.measureCaveat), false, 3});
    // Findings are listed as Defect, Monitor, then Ok. A status with no items gets no row.
    for (const ItemStatus status : {ItemStatus::Defect, ItemStatus::Monitor, ItemStatus::Ok}) {
        const int count = CountOf(items, status);
        if (count == 0)
            continue;
        rows.push_back({ToQString(texts.findings) + QStringLiteral(": ") +
                            StatusText(status, texts) + QStringLiteral(" (%1)").arg(count),
                        FindingsOf(items, status), false, 4});
    }
    if (!request.conclusion.empty())
        rows.push_back({ToQString(texts.conclusion), ToQString(request.conclusion), false, 8});
    if (!request.recommendations.empty())
        rows.push_back(
            {ToQString(texts.recommendations), ToQString(request.recommendations), false, 8});
    // Long texts give up lines, the longest first, until the cover ends above the signature.
    const double lineHeight = g.textLine * 1.3;
    const double limit = SignatureTop(g) - g.textLine * 0.5;
    double bottom = FieldRows(nullptr, g, rows, y, lineHeight, device);
    // Each pass takes one line from the row with the highest maxLines (the first of equals) and
    // measures again. With conclusion and recommendations both at 8, they drop to 7 in turn, then
    // to 6, and so on. The loop stops once the rows fit or every row is down to 1 line.
    while (bottom > limit) {
        const auto longest = std::max_element(
            rows.begin(), rows.end(),
            [](const FieldRow& a, const FieldRow& b) { return a.maxLines < b.maxLines; });
        if (longest->maxLines <= 1)
            break;
        --longest->maxLines;
        bottom = FieldRows(nullptr, g, rows, y, lineHeight, device);
    }
    if (painter != nullptr)
        FieldRows(painter, g, rows, y, lineHeight, device);
    // Half a text line of space follows the rows.
    return bottom + g.textLine * 0.5;
}

double SignatureTop(const Geometry& g) {
    return g.noteBottom - g.textLine * 2.5;
}

void DrawSignature(QPainter& painter, const Geometry& g, const ReportTexts& texts) {
    const double y = SignatureTop(g) + g.textLine * 1.5;
    const double mm = g.DotsPerMm();
    painter.setFont(g.textFont);
    // Each field is its label with a rule on the same baseline, running from 3 mm after the label
    // to right.
    const auto line = [&](const QString& label, double left, double right) {
        const double labelWidth =
            QFontMetricsF(g.textFont, painter.device()).horizontalAdvance(label) + 3 * mm;
        painter.drawText(QPointF(left, y), label);
        painter.drawLine(QPointF(left + labelWidth, y), QPointF(right, y));
    };
    // The signature field runs to 8 mm before the split at 62 % of the width, and the date field
    // runs from there to the right edge.
    const double split = g.content.left() + g.content.width() * 0.62;
    line(ToQString(texts.signature), g.content.left(), split - 8 * mm);
    line(ToQString(texts.date), split, g.content.right());
}

// Up to 24 items get 6 columns, up to 96 get 10, up to 240 get 16, and more get 20. For 100 items
// that is 16 columns. Thumbnails are 0.75 times the cell width less 1 mm high, and each cell adds
// 1.2 caption lines for the label.
SheetGrid ContactGrid(const Geometry& g, size_t itemCount) {
    SheetGrid grid;
    grid.columns = itemCount <= 24 ? 6 : itemCount <= 96 ? 10 : itemCount <= 240 ? 16 : 20;
    grid.cellWidth = g.content.width() / grid.columns;
    grid.thumbHeight = (grid.cellWidth - g.DotsPerMm()) * 0.75;
    grid.cellHeight = grid.thumbHeight + g.captionLine * 1.2;
    return grid;
}

int SheetRowsFitting(const Geometry& g, const SheetGrid& grid, double top, double bottom,
                     bool withHeading) {
    if (withHeading)
        top += g.headingLine * 1.2;
    // Only whole rows count. The value is truncated and kept at 0 or more when the heading leaves
    // no room.
    return std::max(0, static_cast<int>((bottom - top) / grid.cellHeight));
}

// Draws count items starting at first, row by row. k is the place on the page and index the item's
// number across the report. Thumbnails are centred vertically in their area. A thumbnail that
// cannot be loaded becomes a grey box without a warning.
void DrawContactSheet(QPainter& painter, const Geometry& g, const SheetGrid& grid,
                      const std::vector<ReportItem>& items, int first, int count, double top,
                      bool withHeading, const ReportTexts& texts) {
    if (withHeading) {
        painter.setFont(g.headingFont);
        DrawLines(painter, {ToQString(texts.contactSheet)}, g.content.left(), top, g.headingLine);
        top += g.headingLine * 1.2;
    }
    const double inset = g.DotsPerMm() * 0.5;
    for (int k = 0; k < count; ++k) {
        const int index = first + k;
        const ReportItem& item = items[static_cast<size_t>(index)];
        const double left = g.content.left() + (k % grid.columns) * grid.cellWidth;
        const double cellTop = top + (k / grid.columns) * grid.cellHeight;
        const QRectF area(left + inset, cellTop, grid.cellWidth - 2 * inset, grid.thumbHeight);
        std::string error;
        const MediaKind kind = item.marked ? MediaKind::Picture : item.kind;
        const QImage thumb = LoadPicture(item.shownPath, kind, PrintBox(g, area.size()), &error);
        if (thumb.isNull())
            painter.fillRect(area, QColor(225, 225, 225));
        else {
            const QRectF fit = FitPictureRect(QSizeF(thumb.size()), area);
            painter.drawImage(fit.translated(0, (area.height() - fit.height()) / 2), thumb);
        }
        const QColor color = StatusColor(item.status);
        const QRectF label(area.left(), area.bottom() + g.captionLine * 0.1, area.width(),
                           g.captionLine);
        // A square status swatch 0.6 caption lines wide sits before the label text.
        painter.fillRect(QRectF(label.left(), label.top() + g.captionLine * 0.2,
                                g.captionLine * 0.6, g.captionLine * 0.6),
                         color);
        painter.setFont(g.captionFont);
        // Cells of the largest sheets are too narrow for the word: the colour says it there
        // (and the cover lists the findings by number).
        QString text = QString::number(index + 1);
        if (grid.columns < 20)
            text += QStringLiteral(" ") + StatusText(item.status, texts);
        painter.drawText(
            label.adjusted(g.captionLine * 0.8, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop,
            Elided(text, g.captionFont, label.width() - g.captionLine * 0.8, painter.device()));
    }
}

// Two items per page are stacked in one column. Other counts use two columns of perPage / 2 rows.
// captionLines reserves the header, file, status, facts and digest lines plus the note lines under
// each picture. For 4 per page that is 4 note lines and 9 caption lines. The loop stops at the
// last item, so a final page may have empty cells.
void DrawSharedItemPage(QPainter& painter, const Geometry& g, const std::vector<ReportItem>& items,
                        int first, int perPage, const ReportTexts& texts, ReportResult& result) {
    const int columns = perPage == 2 ? 1 : 2;
    const int rows = perPage / columns;
    const double gap = kGapMm * g.DotsPerMm();
    const double top = g.content.top();
    const double cellWidth = (g.content.width() - gap * (columns - 1)) / columns;
    const double cellHeight = (g.noteBottom - top - gap * (rows - 1)) / rows;
    const int noteLines = perPage == 2 ? 5 : perPage == 4 ? 4 : 2;
    const int captionLines = 5 + noteLines;
    QPaintDevice* device = painter.device();
    bool measured = false;
    for (int k = 0; k < perPage && first + k < static_cast<int>(items.size()); ++k) {
        const int index = first + k;
        const ReportItem& item = items[static_cast<size_t>(index)];
        const QRectF cell(g.content.left() + (k % columns) * (cellWidth + gap),
                          top + (k / columns) * (cellHeight + gap), cellWidth, cellHeight);
        const QRectF area(cell.left(), cell.top(), cell.width(),
                          cell.height() - captionLines * g.captionLine - g.captionLine * 0.4);
        DrawItemPicture(painter, g, item, area, PrintBox(g, area.size()), texts, result);

        const double width = cell.width();
        // Middle elision keeps both ends of long texts such as file names.
        const auto one = [&](const QString& text) {
            return Elided(text, g.captionFont, width, device, Qt::ElideMiddle);
        };
        const QString sep = QStringLiteral("  ·  ");
        QStringList lines;
        lines << one(
            QStringLiteral("%1 / %2  ").arg(index + 1).arg(items.size()) +
            ToQString(item.kind == MediaKind::Recording ? texts.recording : texts.picture) + sep +
            LocalTime(item.taken.ms) + QStringLiteral(" (") +
            TimeSourceText(item.taken.source, texts) + QStringLiteral(")"));
        QString file = FileName(item.path);
        if (item.marked)
            file += QStringLiteral(" (") + ToQString(texts.markedShown) + QStringLiteral(")");
        lines << one(ToQString(texts.file) + QStringLiteral(": ") + file);
        QString status =
            ToQString(texts.status) + QStringLiteral(": ") + StatusText(item.status, texts);
        if (!item.location.empty())
            status +=
                sep + ToQString(texts.location) + QStringLiteral(": ") + ToQString(item.location);
        // The status text is elided to the full width here and again to one caption line less when
        // drawn beside the swatch.
        const QString statusLine = Elided(status, g.captionFont, width, device);
        QString facts;
        if (item.width > 0 && item.height > 0)
            facts = QStringLiteral("%1 × %2").arg(item.width).arg(item.height);
        if (const QString camera = CameraText(item, texts); !camera.isEmpty())
            facts += (facts.isEmpty() ? QString() : sep) + camera;
        // Duration and frames appear only for a recording with a non-negative durationMs.
        if (item.kind == MediaKind::Recording && item.durationMs >= 0)
            facts += sep + ToQString(texts.duration) + QStringLiteral(" ") +
                     ToQString(FormatDuration(item.durationMs)) + sep + ToQString(texts.frames) +
                     QStringLiteral(" %1").arg(item.frameCount);
        QString digest = QStringLiteral("SHA-256 ") + CompactDigest(item.originalSha256);
        if (item.marked)
            digest += sep + ToQString(texts.markedShown) + QStringLiteral(" ") +
                      CompactDigest(item.markedSha256);
        if (item.originalChanged)
            digest += QStringLiteral(" (") + ToQString(texts.originalChanged) + QStringLiteral(")");

        // The caption right under the picture as its header gives its size.
        const QRectF shown = item.width > 0 && item.height > 0
                                 ? FitPictureRect(QSizeF(item.width, item.height), area)
                                 : area;
        const double captionTop = (shown.isEmpty() ? area : shown).bottom();
        double y = captionTop + g.captionLine * 0.4;
        painter.setFont(g.captionFont);
        y = DrawLines(painter, lines, cell.left(), y, g.captionLine);
        painter.fillRect(
            QRectF(cell.left(), y + g.captionLine * 0.2, g.captionLine * 0.6, g.captionLine * 0.6),
            StatusColor(item.status));
        DrawLines(painter, {Elided(statusLine, g.captionFont, width - g.captionLine, device)},
                  cell.left() + g.captionLine * 0.9, y, g.captionLine);
        y += g.captionLine;
        // Measured lengths take the note's first line; the caption keeps its height.
        int noteBudget = noteLines;
        if (!item.measurements.empty()) {
            y = DrawLines(painter,
                          {one(ToQString(texts.measurements) + QStringLiteral(" *: ") +
                               MeasurementsText(item.measurements, texts))},
                          cell.left(), y, g.captionLine);
            --noteBudget;
        }
        y = DrawLines(
            painter,
            WrapAtMost(ToQString(item.note).trimmed(), g.captionFont, width, noteBudget, device),
            cell.left(), y, g.captionLine);
        // The facts start at least 3.4 + noteLines caption lines below the caption top (7.4 for 4
        // per page), so a short or missing note does not pull them up.
        y = std::max(y, captionTop + g.captionLine * (0.4 + 3 + noteLines));
        painter.setPen(QColor(70, 70, 70));
        y = DrawLines(painter, {one(facts)}, cell.left(), y, g.captionLine);
        DrawLines(painter, {one(digest)}, cell.left(), y, g.captionLine);
        painter.setPen(Qt::black);
        // The caveat is drawn once per page when any item on it has measurements. The "*" after
        // the measurements label points to it.
        measured = measured || !item.measurements.empty();
    }
    if (measured)
        DrawMeasureCaveat(painter, g, texts);
}

// One row per item for its original digest, and, right after it, one for its marked version. item
// is the 0-based index.
std::vector<DigestRow> DigestRows(const std::vector<ReportItem>& items) {
    std::vector<DigestRow> rows;
    for (size_t i = 0; i < items.size(); ++i) {
        rows.push_back({static_cast<int>(i), false, items[i].originalSha256});
        if (items[i].marked)
            rows.push_back({static_cast<int>(i), true, items[i].markedSha256});
    }
    return rows;
}

// Drawing and counting both use this height, so rows counted per page start where they are drawn.
static double AppendixHeadingHeight(const Geometry& g, QPaintDevice* device,
                                    const ReportTexts& texts) {
    const int legend = static_cast<int>(
        WrapLines(ToQString(texts.appendixNote), g.captionFont, g.content.width(), device).size());
    return g.headingLine * 1.3 + g.captionLine * (legend + 0.6);
}

// Two columns of the rows that fit below the heading. Each column gets at least one row, so a page
// holds at least 2.
int AppendixRowsPerPage(const Geometry& g, bool withHeading, QPaintDevice* device,
                        const ReportTexts& texts) {
    double top = g.content.top();
    if (withHeading)
        top += AppendixHeadingHeight(g, device, texts);
    return 2 * std::max(1, static_cast<int>((g.noteBottom - top) / g.smallDigestLine));
}

void DrawAppendixPage(QPainter& painter, const Geometry& g, const std::vector<DigestRow>& rows,
                      int first, int count, bool withHeading, const ReportTexts& texts) {
    double top = g.content.top();
    QPaintDevice* device = painter.device();
    if (withHeading) {
        painter.setFont(g.headingFont);
        DrawLines(painter, {ToQString(texts.appendix)}, g.content.left(), top, g.headingLine);
        painter.setFont(g.captionFont);
        DrawLines(
            painter,
            WrapLines(ToQString(texts.appendixNote), g.captionFont, g.content.width(), device),
            g.content.left(), top + g.headingLine * 1.3, g.captionLine);
        top += AppendixHeadingHeight(g, device, texts);
    }
    // The left column fills top to bottom before the right one. A count of 7 gives 4 rows on the
    // left and 3 on the right.
    const int perColumn = (count + 1) / 2;
    const double columnWidth = g.content.width() / 2;
    painter.setFont(g.smallDigestFont);
    for (int k = 0; k < count; ++k) {
        const DigestRow& row = rows[static_cast<size_t>(first + k)];
        // 1-based item number followed by "m" for a marked version or a space, right-justified to
        // 5 characters so the digests line up.
        const QString number = QString::number(row.item + 1) +
                               (row.marked ? QStringLiteral("m") : QStringLiteral(" "));
        const QString text = number.rightJustified(5) + QStringLiteral(" ") + ToQString(row.hex);
        DrawLines(painter, {text}, g.content.left() + (k / perColumn) * columnWidth,
                  top + (k % perColumn) * g.smallDigestLine, g.smallDigestLine);
    }
}

}  // namespace orvx::gallery::report_draw
