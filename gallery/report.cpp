#include "gallery/report.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

#include "base/qt_text.h"
#include "gallery/recording_probe.h"
#include "gallery/report_output.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail.h"

namespace orvx::gallery {

namespace {

constexpr int kDotsPerInch = 300;
constexpr double kMarginMm = 15.0;
// Pictures go into the PDF at most this size: about 170 dpi across the printed width, and a
// 1080p still decodes at 5/8 scale.
const QSize kPictureBox(1200, 900);
constexpr double kPictureShare = 0.52;  // of the content height, on an item's first page

QString FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return ToQString(slash == std::string::npos ? path : path.substr(slash + 1));
}

QString LocalTime(int64_t ms, const char* format = "yyyy-MM-dd HH:mm:ss") {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QString::fromLatin1(format));
}

// Latin text in DejaVu, Chinese from WenQuanYi Micro Hei: named explicitly so every machine
// with the two packages gives the same report, and both get embedded.
QFont ReportFont(double points, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    font.setBold(bold);
    // Shaping would join "ff" or "fi" into one glyph, and a digest or a note copied out of
    // the PDF would then no longer match its text.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// The lines a text breaks into at width; paragraphs (line ends in the text) kept.
QStringList WrapLines(const QString& text, const QFont& font, double width, QPaintDevice* device) {
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font, device);
        // A digest or a long file name has no break opportunity: break it anywhere.
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

struct PagePlan {
    int item = -1;  // -1: title page
    qsizetype firstLine = 0;
    qsizetype lineCount = 0;
    bool continuation = false;
};

// Fonts, metrics and the fixed parts of the page, on the writer's resolution.
struct Geometry {
    QRectF content;
    QFont headingFont, textFont, labelFont, footerFont, titleFont, digestFont;
    double textLine = 0, headingLine = 0, footerLine = 0;
    double noteBottom = 0;  // lowest baseline area for note lines (above the footer)

    Geometry(QPdfWriter& writer) {
        content = QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(kDotsPerInch).size());
        headingFont = ReportFont(14, true);
        textFont = ReportFont(10.5);
        labelFont = ReportFont(10.5, true);
        footerFont = ReportFont(9);
        titleFont = ReportFont(24, true);
        digestFont = ReportFont(9);
        digestFont.setFamilies(
            {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("WenQuanYi Micro Hei")});
        textLine = QFontMetricsF(textFont, &writer).lineSpacing();
        headingLine = QFontMetricsF(headingFont, &writer).lineSpacing();
        footerLine = QFontMetricsF(footerFont, &writer).lineSpacing();
        noteBottom = content.bottom() - 2 * footerLine;
    }
    double LabelWidth() const { return content.width() * 0.28; }
    double FieldLine() const { return textLine * 1.3; }  // rows under a picture, with air
    QRectF PictureArea() const {
        const double top = content.top() + headingLine * 1.6;
        return QRectF(content.left(), top, content.width(), content.height() * kPictureShare);
    }
};

// Draws lines one under another from top; returns the y below the last one.
double DrawLines(QPainter& painter, const QStringList& lines, double x, double top,
                 double lineHeight) {
    const double ascent = painter.fontMetrics().ascent();
    for (const QString& line : lines) {
        painter.drawText(QPointF(x, top + ascent), line);
        top += lineHeight;
    }
    return top;
}

struct FieldRow {
    QString label;
    QString value;
    bool digest = false;  // drawn in the fixed-width font, so a digest stays on one line
};

// The picture's place on an item's first page, from the size its header gives (the whole
// area when that is unknown), so planning and drawing agree before the picture is decoded.
QRectF PictureRect(const Geometry& g, const ReportItem& item) {
    const QRectF area = g.PictureArea();
    if (item.width <= 0 || item.height <= 0)
        return area;
    return FitPictureRect(QSizeF(item.width, item.height), area);
}

// The label/value rows under an item's picture.
std::vector<FieldRow> ItemFields(const ReportItem& item, const ReportTexts& texts) {
    std::vector<FieldRow> rows;
    rows.push_back({ToQString(texts.time), LocalTime(item.modifiedNs / 1'000'000)});
    QString file = FileName(item.path);
    if (item.marked)
        file += QStringLiteral(" (") + ToQString(texts.markedShown) + QStringLiteral(": ") +
                FileName(item.shownPath) + QStringLiteral(")");
    rows.push_back({ToQString(texts.file), file});
    QString digest = ToQString(item.originalSha256);
    if (item.originalChanged)
        digest += QStringLiteral(" (") + ToQString(texts.originalChanged) + QStringLiteral(")");
    rows.push_back({ToQString(texts.originalSha256), digest, true});
    if (item.width > 0 && item.height > 0)
        rows.push_back({ToQString(texts.resolution),
                        QStringLiteral("%1 × %2").arg(item.width).arg(item.height)});
    if (item.kind == MediaKind::Recording) {
        rows.push_back({ToQString(texts.duration), item.durationMs >= 0
                                                       ? ToQString(FormatDuration(item.durationMs))
                                                       : ToQString(texts.notRecorded)});
        rows.push_back({ToQString(texts.frames), QString::number(item.frameCount)});
    }
    return rows;
}

// Where the note starts on an item's first page: below heading, picture and fields. The
// SHA-256 row may wrap, so rows are measured like the painter will draw them.
// Draws (painter given) or measures (painter null) label/value rows from top; returns the
// y below them. Labels and values both wrap in their columns.
double FieldRows(QPainter* painter, const Geometry& g, const std::vector<FieldRow>& rows,
                 double top, double lineHeight, QPaintDevice* device) {
    const double labelWidth = g.LabelWidth() - g.textLine;
    const double valueWidth = g.content.width() - g.LabelWidth();
    for (const FieldRow& row : rows) {
        const QFont& valueFont = row.digest ? g.digestFont : g.textFont;
        const QStringList labelLines = WrapLines(row.label, g.labelFont, labelWidth, device);
        const QStringList valueLines = WrapLines(row.value, valueFont, valueWidth, device);
        if (painter != nullptr) {
            painter->setFont(g.labelFont);
            DrawLines(*painter, labelLines, g.content.left(), top, lineHeight);
            painter->setFont(valueFont);
            DrawLines(*painter, valueLines, g.content.left() + g.LabelWidth(), top, lineHeight);
        }
        top += lineHeight * std::max<qsizetype>(1, std::max(labelLines.size(), valueLines.size()));
    }
    return top;
}

double NoteTop(const Geometry& g, const ReportItem& item, const ReportTexts& texts,
               QPaintDevice* device) {
    const double y =
        FieldRows(nullptr, g, ItemFields(item, texts),
                  PictureRect(g, item).bottom() + g.textLine * 0.8, g.FieldLine(), device);
    return y + g.textLine * 0.5 + g.textLine;  // gap, then the "Note" label's line
}

void DrawFooter(QPainter& painter, const Geometry& g, const ReportTexts& texts, int page,
                int pageCount) {
    painter.setFont(g.footerFont);
    painter.setPen(QColor(90, 90, 90));
    const QRectF footer(g.content.left(), g.content.bottom() - g.footerLine, g.content.width(),
                        g.footerLine);
    painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter,
                     ToQString(texts.pageOf).arg(page).arg(pageCount));
    painter.setPen(Qt::black);
}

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

QString CamerasOf(const std::vector<ReportItem>& items) {
    std::set<std::string> names;
    for (const ReportItem& item : items) {
        if (!item.camera.empty())
            names.insert(item.camera);
    }
    QStringList parts;
    for (const std::string& name : names)
        parts << ToQString(name);
    return parts.join(QStringLiteral(", "));
}

QString TimeRangeOf(const std::vector<ReportItem>& items) {
    if (items.empty())
        return {};
    const auto [first, last] = std::minmax_element(
        items.begin(), items.end(),
        [](const ReportItem& a, const ReportItem& b) { return a.modifiedNs < b.modifiedNs; });
    const int64_t from = first->modifiedNs / 1'000'000, to = last->modifiedNs / 1'000'000;
    const bool sameDay = LocalTime(from, "yyyyMMdd") == LocalTime(to, "yyyyMMdd");
    return LocalTime(from, "yyyy-MM-dd HH:mm") + QStringLiteral(" – ") +
           LocalTime(to, sameDay ? "HH:mm" : "yyyy-MM-dd HH:mm");
}

void DrawTitlePage(QPainter& painter, const Geometry& g, const ReportRequest& request,
                   const std::vector<ReportItem>& items, const ReportTexts& texts,
                   int64_t createdAtMs) {
    double y = g.content.top() + g.content.height() * 0.12;
    painter.setFont(g.headingFont);
    painter.setPen(QColor(45, 140, 255));
    y = DrawLines(painter, {ToQString(texts.heading)}, g.content.left(), y, g.headingLine * 1.4);
    painter.setPen(Qt::black);
    painter.setFont(g.titleFont);
    const double titleLine = QFontMetricsF(g.titleFont, painter.device()).lineSpacing();
    y = DrawLines(
        painter,
        WrapLines(ToQString(request.title), g.titleFont, g.content.width(), painter.device()),
        g.content.left(), y, titleLine);
    y += titleLine;
    const QString none = ToQString(texts.notRecorded);
    const auto orNone = [&none](const QString& value) { return value.isEmpty() ? none : value; };
    const std::vector<FieldRow> rows{
        {ToQString(texts.place), orNone(ToQString(request.place))},
        {ToQString(texts.inspector), orNone(ToQString(request.inspector))},
        {ToQString(texts.createdAt), LocalTime(createdAtMs)},
        {ToQString(texts.timeRange), orNone(TimeRangeOf(items))},
        {ToQString(texts.camera), orNone(CamerasOf(items))},
        {ToQString(texts.resolution), orNone(ResolutionsOf(items))},
        {ToQString(texts.itemCount), QString::number(items.size())},
    };
    FieldRows(&painter, g, rows, y, g.textLine * 1.5, painter.device());
}

// Why a picture is missing, as its page says it: the cause with the file's name in place of
// its whole path.
QString MissingPictureReason(const ReportItem& item, const std::string& error) {
    QString reason = ToQString(error);
    reason.replace(ToQString(item.shownPath), FileName(item.shownPath));
    return reason;
}

void DrawPicture(QPainter& painter, const Geometry& g, const ReportItem& item,
                 const ReportTexts& texts, ReportResult& result) {
    const QRectF area = PictureRect(g, item);
    std::string error;
    const MediaKind kind = item.marked ? MediaKind::Picture : item.kind;
    const QImage picture = LoadPicture(item.shownPath, kind, kPictureBox, &error);
    if (picture.isNull()) {
        result.warnings.push_back(error);
        result.missingPictures.push_back(error);
        painter.fillRect(area, QColor(235, 235, 235));
        painter.setFont(g.textFont);
        painter.drawText(
            area.adjusted(g.textLine, 0, -g.textLine, 0), Qt::AlignCenter | Qt::TextWordWrap,
            ToQString(texts.noPicture) + QStringLiteral("\n") + MissingPictureReason(item, error));
        return;
    }
    painter.drawImage(FitPictureRect(QSizeF(picture.size()), g.PictureArea()), picture);
}

void DrawItemPage(QPainter& painter, const Geometry& g, const ReportItem& item, int number,
                  int count, const PagePlan& plan, const QStringList& noteLines,
                  const ReportTexts& texts, ReportResult& result) {
    painter.setFont(g.headingFont);
    QString heading =
        QStringLiteral("%1 / %2  ").arg(number).arg(count) +
        ToQString(item.kind == MediaKind::Recording ? texts.recording : texts.picture) +
        QStringLiteral("  ") + FileName(item.path);
    if (plan.continuation)
        heading += QStringLiteral("  ") + ToQString(texts.continued);
    const QString elided = QFontMetricsF(g.headingFont, painter.device())
                               .elidedText(heading, Qt::ElideMiddle, g.content.width());
    double y = DrawLines(painter, {elided}, g.content.left(), g.content.top(), g.headingLine * 1.6);
    if (!plan.continuation) {
        DrawPicture(painter, g, item, texts, result);
        y = FieldRows(&painter, g, ItemFields(item, texts),
                      PictureRect(g, item).bottom() + g.textLine * 0.8, g.FieldLine(),
                      painter.device());
        y += g.textLine * 0.5;
        if (!noteLines.isEmpty()) {
            painter.setFont(g.labelFont);
            y = DrawLines(painter, {ToQString(texts.note)}, g.content.left(), y, g.textLine);
        }
    }
    painter.setFont(g.textFont);
    DrawLines(painter, noteLines.mid(plan.firstLine, plan.lineCount), g.content.left(), y,
              g.textLine);
}

// Pages for every item: the first with picture and fields and as much note as fits, then
// continuation pages for the rest of a long note.
std::vector<PagePlan> PlanPages(const Geometry& g, const std::vector<ReportItem>& items,
                                const std::vector<QStringList>& notes, const ReportTexts& texts,
                                QPaintDevice* device) {
    std::vector<PagePlan> pages{PagePlan{}};
    const double continuationTop = g.content.top() + g.headingLine * 1.6;
    const auto fitting = [&g](double top) {
        return std::max<qsizetype>(1, static_cast<qsizetype>((g.noteBottom - top) / g.textLine));
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const qsizetype total = notes[i].size();
        qsizetype first = std::min(total, fitting(NoteTop(g, items[i], texts, device)));
        pages.push_back(PagePlan{static_cast<int>(i), 0, first, false});
        while (first < total) {
            const qsizetype count = std::min(total - first, fitting(continuationTop));
            pages.push_back(PagePlan{static_cast<int>(i), first, count, true});
            first += count;
        }
    }
    return pages;
}

bool Refused(const ReportOutput& output, ReportResult& result) {
    if (output.kind != ReportOutput::Kind::Refused)
        return false;
    result.error = output.error;
    result.outputExists = output.exists;
    return true;
}

std::string MarkedVersionOf(const std::string& path, const Sidecar& notes) {
    if (!notes.markedFile.empty()) {
        const size_t slash = path.rfind('/');
        const std::string beside =
            (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
            notes.markedFile;
        if (access(beside.c_str(), R_OK) == 0)
            return beside;
    }
    const std::string conventional = MarkedPathFor(path);
    return access(conventional.c_str(), R_OK) == 0 ? conventional : std::string();
}

}  // namespace

QRectF FitPictureRect(QSizeF picture, const QRectF& area) {
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSizeF size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(),
                  size.height());
}

std::string FormatDuration(int64_t durationMs) {
    const int64_t tenths = (std::max<int64_t>(durationMs, 0) + 50) / 100;
    const long long seconds = tenths / 10;
    char text[40];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", seconds / 3600,
                      seconds / 60 % 60, seconds % 60, static_cast<long long>(tenths % 10));
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld.%lld", seconds / 60, seconds % 60,
                      static_cast<long long>(tenths % 10));
    return text;
}

CollectedItems CollectReportItems(const std::vector<std::string>& files) {
    CollectedItems collected;
    for (const std::string& path : files) {
        ReportItem item;
        item.path = path;
        if (!MediaKindOfName(path, &item.kind)) {
            collected.error =
                path + " is neither a picture (.jpg, .jpeg, .bmp) nor a recording (.avi)";
            return collected;
        }
        struct stat info {};
        if (stat(path.c_str(), &info) != 0) {
            collected.error = "cannot read " + path + ": " + std::strerror(errno);
            return collected;
        }
        if (!S_ISREG(info.st_mode)) {
            collected.error = "cannot read " + path + ": not a file";
            return collected;
        }
        item.modifiedNs =
            static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        item.originalSha256 = Sha256OfFile(path, &collected.error);
        if (item.originalSha256.empty())
            return collected;
        const SidecarRead notes = ReadSidecar(path);
        if (notes.state == SidecarState::Damaged)
            collected.warnings.push_back(notes.error);
        item.note = notes.data.note;
        item.camera = notes.data.camera;
        item.shownPath = path;
        if (item.kind == MediaKind::Picture) {
            const std::string marked = MarkedVersionOf(path, notes.data);
            if (!marked.empty()) {
                item.shownPath = marked;
                item.marked = true;
                if (!notes.data.originalSha256.empty() &&
                    notes.data.originalSha256 != item.originalSha256) {
                    item.originalChanged = true;
                    collected.warnings.push_back(path +
                                                 ": the original was changed after it was marked");
                }
            }
            PictureSize(path, &item.width, &item.height);
        } else {
            const RecordingInfo recording = ProbeRecording(path);
            item.width = recording.width;
            item.height = recording.height;
            item.frameCount = recording.frameCount;
            item.durationMs = recording.fps > 0 ? recording.durationMs : -1;
        }
        collected.items.push_back(std::move(item));
    }
    return collected;
}

ReportResult WriteReport(const ReportRequest& request, const std::string& outPath,
                         const FileWriteCalls& calls) {
    ReportResult result;
    CollectedItems collected = CollectReportItems(request.files);
    if (!collected.error.empty()) {
        result.error = collected.error;
        return result;
    }
    result.warnings = collected.warnings;
    std::vector<ReportItem>& items = collected.items;
    std::vector<std::string> inputs = request.files;
    for (const ReportItem& item : items) {
        inputs.push_back(item.shownPath);
        inputs.push_back(SidecarPathFor(item.path));
    }
    // Checked before drawing, so a refusal comes at once, and again just before the write.
    ReportOutput output = CheckReportOutput(outPath, inputs, request.output);
    if (Refused(output, result))
        return result;
    const ReportTexts& texts = ReportTextsFor(request.language);
    const int64_t createdAtMs =
        request.createdAtMs != 0 ? request.createdAtMs : QDateTime::currentMSecsSinceEpoch();

    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kDotsPerInch);
        writer.setPageSize(QPageSize(request.pageFormat == PageFormat::Letter ? QPageSize::Letter
                                                                              : QPageSize::A4));
        writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                              QPageLayout::Millimeter);
        writer.setTitle(ToQString(request.title));
        writer.setCreator(QStringLiteral("ORVX"));
        const Geometry g(writer);

        std::vector<QStringList> notes;
        for (const ReportItem& item : items)
            notes.push_back(
                WrapLines(ToQString(item.note).trimmed(), g.textFont, g.content.width(), &writer));
        for (QStringList& lines : notes) {
            if (lines.size() == 1 && lines.front().isEmpty())
                lines.clear();
        }
        const std::vector<PagePlan> pages = PlanPages(g, items, notes, texts, &writer);
        result.pageCount = static_cast<int>(pages.size());

        QPainter painter;
        if (!painter.begin(&writer)) {
            result.error = "cannot draw the report " + outPath;
            return result;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t p = 0; p < pages.size(); ++p) {
            if (p > 0 && !writer.newPage()) {
                result.error = "cannot start page " + std::to_string(p + 1) + " of " + outPath;
                return result;
            }
            const PagePlan& plan = pages[p];
            if (plan.item < 0) {
                DrawTitlePage(painter, g, request, items, texts, createdAtMs);
            } else {
                DrawItemPage(painter, g, items[plan.item], plan.item + 1,
                             static_cast<int>(items.size()), plan, notes[plan.item], texts, result);
            }
            DrawFooter(painter, g, texts, static_cast<int>(p) + 1, result.pageCount);
        }
        if (!painter.end()) {
            result.error = "cannot finish the report " + outPath;
            return result;
        }
    }
    buffer.close();
    output = CheckReportOutput(outPath, inputs, request.output);
    if (Refused(output, result))
        return result;
    result.ok = WriteReportOutput(outPath, output, std::string_view(pdf.constData(), pdf.size()),
                                  &result.error, calls);
    return result;
}

}  // namespace orvx::gallery
