/*
 * Helpers that every report page draws with: fonts, text wrapping and cutting, page geometry, the
 * running header and footer, and short texts for status, digest, time zone, camera and
 * measurements. A Geometry is built once from the QPdfWriter, and its fonts and line heights are
 * measured against that device. FieldRows lays out label and value columns through WrapAtMost and
 * DrawLines. Called without a painter, it only measures, so a caller can learn a block's height
 * before drawing it. DrawLines and DrawHeaderAndFooter use the painter's current font and pen, and
 * the helpers that change the pen set it back to black.
 */
#include "gallery/report_draw.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTimeZone>

#include <algorithm>

#include "base/qt_text.h"
#include "gallery/measurement.h"

namespace orvx::gallery::report_draw {

namespace {
// Geometry takes the page size in dots at this resolution, and DotsPerMm derives from it: 300 /
// 25.4 ≈ 11.81 dots per millimetre.
constexpr int kDotsPerInch = 300;
}

// Returns everything after the last '/'. A path without one comes back whole, and a path ending in
// '/' gives an empty name.
QString FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return ToQString(slash == std::string::npos ? path : path.substr(slash + 1));
}

// The time is shown in the machine's local time zone, the same zone TimeZoneText names.
QString LocalTime(int64_t ms, const char* format) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QString::fromLatin1(format));
}

// Latin text in DejaVu, Chinese from WenQuanYi Micro Hei: named explicitly so every machine
// with the two packages gives the same report, and both get embedded.
QFont ReportFont(double points, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSizeF(points);
    font.setBold(bold);
    // Shaping would join "ff" or "fi" into one glyph, and a digest or a note copied out of
    // the PDF would then no longer match its text.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

// Keeps ReportFont's size and no-shaping strategy and swaps only the Latin family for the
// fixed-width one, so the characters of a digest line up.
static QFont MonoFont(double points) {
    QFont font = ReportFont(points);
    font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("WenQuanYi Micro Hei")});
    return font;
}

// Each '\n' paragraph wraps on its own. An empty paragraph adds an empty line, so blank lines in a
// note survive, and an empty text gives one empty line. Each QTextLine gets the full width, and
// its slice of the paragraph is copied out.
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

QString Elided(const QString& text, const QFont& font, double width, QPaintDevice* device,
               Qt::TextElideMode mode) {
    return QFontMetricsF(font, device).elidedText(text, mode, width);
}

QStringList WrapAtMost(const QString& text, const QFont& font, double width, int maxLines,
                       QPaintDevice* device) {
    QStringList lines = WrapLines(text, font, width, device);
    if (maxLines <= 0 || lines.size() <= maxLines)
        return lines;
    // Joining the next line gives elidedText more text than fits, so the cut falls inside the kept
    // line.
    const QString rest = lines[maxLines - 1] + QStringLiteral(" ") + lines[maxLines];
    lines = lines.mid(0, maxLines);
    // The ellipsis says there is more even when the cut falls at a line's end.
    QString last = Elided(rest, font, width, device);
    // When the joined text happens to fit, elidedText returns it without an ellipsis. Appending
    // two ellipses and eliding again makes the last line end with one either way.
    if (!last.endsWith(QChar(0x2026)))
        last = Elided(last + QChar(0x2026) + QChar(0x2026), font, width, device);
    lines.back() = last;
    return lines;
}

double DrawLines(QPainter& painter, const QStringList& lines, double x, double top,
                 double lineHeight) {
    // drawText places the baseline at the given y, so adding the ascent puts each line's top at
    // top. The returned y is just below the last line, so callers can chain blocks.
    const double ascent = painter.fontMetrics().ascent();
    for (const QString& line : lines) {
        painter.drawText(QPointF(x, top + ascent), line);
        top += lineHeight;
    }
    return top;
}

Geometry::Geometry(QPdfWriter& writer) {
    // The page rectangle starts at 0,0 and takes only the printable area's size, in dots.
    page = QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(kDotsPerInch).size());
    headingFont = ReportFont(14, true);
    textFont = ReportFont(10.5);
    labelFont = ReportFont(10.5, true);
    footerFont = ReportFont(8);
    titleFont = ReportFont(24, true);
    captionFont = ReportFont(7.5);
    digestFont = MonoFont(9);
    smallDigestFont = MonoFont(5.5);
    textLine = QFontMetricsF(textFont, &writer).lineSpacing();
    headingLine = QFontMetricsF(headingFont, &writer).lineSpacing();
    footerLine = QFontMetricsF(footerFont, &writer).lineSpacing();
    captionLine = QFontMetricsF(captionFont, &writer).lineSpacing();
    smallDigestLine = QFontMetricsF(smallDigestFont, &writer).lineSpacing();
    // Content starts 2.2 footer lines down, below the header text and the rule drawn at 1.4 lines.
    // noteBottom leaves two footer lines at the foot: the measurement caveat sits at noteBottom
    // and the page number on the last line.
    content = page.adjusted(0, footerLine * 2.2, 0, 0);
    noteBottom = page.bottom() - 2 * footerLine;
}

double Geometry::DotsPerMm() const {
    return kDotsPerInch / 25.4;
}

// The label column is one text line narrower than LabelWidth, which leaves a gap before the
// values. Labels wrap to at most 3 lines, and values to the row's maxLines.
double FieldRows(QPainter* painter, const Geometry& g, const std::vector<FieldRow>& rows,
                 double top, double lineHeight, QPaintDevice* device) {
    const double labelWidth = g.LabelWidth() - g.textLine;
    const double valueWidth = g.content.width() - g.LabelWidth();
    for (const FieldRow& row : rows) {
        const QFont& valueFont = row.digest ? g.digestFont : g.textFont;
        const QStringList labelLines = WrapAtMost(row.label, g.labelFont, labelWidth, 3, device);
        const QStringList valueLines =
            WrapAtMost(row.value, valueFont, valueWidth, row.maxLines, device);
        if (painter != nullptr) {
            painter->setFont(g.labelFont);
            DrawLines(*painter, labelLines, g.content.left(), top, lineHeight);
            painter->setFont(valueFont);
            DrawLines(*painter, valueLines, g.content.left() + g.LabelWidth(), top, lineHeight);
        }
        // A row advances by its taller column. For example, a 1-line label beside a 3-line value
        // advances 3 line heights, and a row never advances less than one.
        top += lineHeight * std::max<qsizetype>(1, std::max(labelLines.size(), valueLines.size()));
    }
    return top;
}

// The right side holds the date, prefixed by the report number when there is one, and is cut to
// 45% of the page width. The title gets what remains, minus two footer lines of gap.
void DrawHeaderAndFooter(QPainter& painter, const Geometry& g, const ReportRequest& request,
                         const ReportTexts& texts, int64_t createdAtMs, int page, int pageCount) {
    painter.setFont(g.footerFont);
    painter.setPen(QColor(90, 90, 90));
    QString right = LocalTime(createdAtMs, "yyyy-MM-dd");
    if (!request.number.empty())
        right = ToQString(texts.reportNumber) + QStringLiteral(" ") + ToQString(request.number) +
                QStringLiteral("   ") + right;
    QPaintDevice* device = painter.device();
    right = Elided(right, g.footerFont, g.page.width() * 0.45, device);
    const double rightWidth = QFontMetricsF(g.footerFont, device).horizontalAdvance(right);
    const QString left = Elided(ToQString(request.title), g.footerFont,
                                g.page.width() - rightWidth - g.footerLine * 2, device);
    const QRectF header(g.page.left(), g.page.top(), g.page.width(), g.footerLine);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, left);
    painter.drawText(header, Qt::AlignRight | Qt::AlignVCenter, right);
    const double ruleY = g.page.top() + g.footerLine * 1.4;
    painter.setPen(QPen(QColor(170, 170, 170), 2));
    painter.drawLine(QPointF(g.page.left(), ruleY), QPointF(g.page.right(), ruleY));
    painter.setPen(QColor(90, 90, 90));
    const QRectF footer(g.page.left(), g.page.bottom() - g.footerLine, g.page.width(),
                        g.footerLine);
    painter.drawText(footer, Qt::AlignHCenter | Qt::AlignVCenter,
                     ToQString(texts.pageOf).arg(page).arg(pageCount));
    // The pen goes back to black so that later drawing on the page is not grey.
    painter.setPen(Qt::black);
}

// None, and any value not listed, falls through to statusNone.
QString StatusText(ItemStatus status, const ReportTexts& texts) {
    switch (status) {
        case ItemStatus::Ok:
            return ToQString(texts.statusOk);
        case ItemStatus::Monitor:
            return ToQString(texts.statusMonitor);
        case ItemStatus::Defect:
            return ToQString(texts.statusDefect);
        case ItemStatus::None:
            break;
    }
    return ToQString(texts.statusNone);
}

QColor StatusColor(ItemStatus status) {
    switch (status) {
        case ItemStatus::Ok:
            return QColor(40, 150, 70);
        case ItemStatus::Monitor:
            return QColor(230, 150, 20);
        case ItemStatus::Defect:
            return QColor(210, 40, 40);
        case ItemStatus::None:
            break;
    }
    return QColor(150, 150, 150);
}

// Digests of up to 16 characters are kept whole. A 64-character SHA-256 hex becomes its first 10
// characters, an ellipsis and its last 6, 17 characters in all.
QString CompactDigest(const std::string& hex) {
    if (hex.size() <= 16)
        return ToQString(hex);
    return ToQString(hex.substr(0, 10)) + QChar(0x2026) + ToQString(hex.substr(hex.size() - 6));
}

// The offset is the local zone's offset at that instant, so daylight saving counts. For example,
// -12600 s gives 210 minutes and so "UTC-03:30". The system zone id is appended when it is known.
QString TimeZoneText(int64_t ms) {
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    QString text = QStringLiteral("UTC%1%2:%3")
                       .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                       .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                       .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    const QByteArray id = QTimeZone::systemTimeZoneId();
    if (!id.isEmpty())
        text += QStringLiteral(" (") + QString::fromUtf8(id) + QStringLiteral(")");
    return text;
}

// FileTime, and any value not listed, falls through to timeFromFile.
QString TimeSourceText(TimeSource source, const ReportTexts& texts) {
    switch (source) {
        case TimeSource::Exif:
            return ToQString(texts.timeFromExif);
        case TimeSource::Name:
            return ToQString(texts.timeFromName);
        case TimeSource::FileTimeMinusDuration:
            return ToQString(texts.timeFromFileMinusDuration);
        case TimeSource::FileTime:
            break;
    }
    return ToQString(texts.timeFromFile);
}

// Returns empty when neither a camera name nor a size was recorded. A size alone reads as
// texts.notRecorded followed by the size.
QString CameraText(const ReportItem& item, const ReportTexts& texts) {
    const bool sized = item.cameraWidth > 0 && item.cameraHeight > 0;
    if (item.camera.empty() && !sized)
        return {};
    QString text = item.camera.empty() ? ToQString(texts.notRecorded) : ToQString(item.camera);
    if (sized)
        text += QStringLiteral(" (%1 × %2)").arg(item.cameraWidth).arg(item.cameraHeight);
    return text;
}

// Reference measurements carry the texts.reference prefix, and all the measurements are joined by
// a middle dot.
QString MeasurementsText(const std::vector<Measurement>& measurements, const ReportTexts& texts) {
    QStringList parts;
    for (const Measurement& measurement : measurements) {
        const QString length =
            QString::fromStdString(FormatLength(measurement.length, measurement.unit));
        parts << (measurement.reference ? ToQString(texts.reference) + QStringLiteral(" ") + length
                                        : length);
    }
    return parts.join(QStringLiteral(" · "));
}

// Draws in the band one footer line high at noteBottom, above the page number, cut to the page
// width.
void DrawMeasureCaveat(QPainter& painter, const Geometry& g, const ReportTexts& texts) {
    painter.setFont(g.footerFont);
    painter.setPen(QColor(90, 90, 90));
    const QString caveat = QStringLiteral("* ") + ToQString(texts.measureCaveat);
    painter.drawText(QRectF(g.page.left(), g.noteBottom, g.page.width(), g.footerLine),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     Elided(caveat, g.footerFont, g.page.width(), painter.device()));
    painter.setPen(Qt::black);
}

}  // namespace orvx::gallery::report_draw
