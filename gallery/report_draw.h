// The report's drawing parts shared by its page kinds (internal to the report): fonts,
// wrapping and eliding, the page's bands (running header, body, footer) and label/value rows.
// Needs a QGuiApplication; one thread at a time.
#pragma once

#include <QFont>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QStringList>

#include <string>
#include <vector>

#include "gallery/report.h"

namespace orvx::gallery::report_draw {

QString FileName(const std::string& path);
QString LocalTime(int64_t ms, const char* format = "yyyy-MM-dd HH:mm:ss");
QFont ReportFont(double points, bool bold = false);

// The lines a text breaks into at width; paragraphs (line ends in the text) kept.
QStringList WrapLines(const QString& text, const QFont& font, double width, QPaintDevice* device);
// At most maxLines of WrapLines; when more, the last one kept ends in an ellipsis.
QStringList WrapAtMost(const QString& text, const QFont& font, double width, int maxLines,
                       QPaintDevice* device);
// One line of text cut at its end with an ellipsis to fit width.
QString Elided(const QString& text, const QFont& font, double width, QPaintDevice* device,
               Qt::TextElideMode mode = Qt::ElideRight);

// Draws lines one under another from top in the painter's font; returns the y below them.
double DrawLines(QPainter& painter, const QStringList& lines, double x, double top,
                 double lineHeight);

// Fonts, metrics and the fixed bands of the page, on the writer's resolution.
struct Geometry {
    QRectF page;     // the printable area inside the margins
    QRectF content;  // below the running header, above nothing (the footer is in noteBottom)
    QFont headingFont, textFont, labelFont, footerFont, titleFont, digestFont, captionFont,
        smallDigestFont;
    double textLine = 0, headingLine = 0, footerLine = 0, captionLine = 0, smallDigestLine = 0;
    double noteBottom = 0;  // lowest y for body text (above the footer)

    explicit Geometry(QPdfWriter& writer);
    double LabelWidth() const { return content.width() * 0.28; }
    double FieldLine() const { return textLine * 1.3; }
    double DotsPerMm() const;
};

struct FieldRow {
    QString label;
    QString value;
    bool digest = false;  // drawn in the fixed-width font
    int maxLines = 0;     // 0: as many as the value needs; else cut with an ellipsis
};

// Draws (painter given) or measures (painter null) label/value rows from top; returns the
// y below them. Labels and values both wrap in their columns.
double FieldRows(QPainter* painter, const Geometry& g, const std::vector<FieldRow>& rows,
                 double top, double lineHeight, QPaintDevice* device);

// The running header (title, number, date) and the footer ("Page x of y").
void DrawHeaderAndFooter(QPainter& painter, const Geometry& g, const ReportRequest& request,
                         const ReportTexts& texts, int64_t createdAtMs, int page, int pageCount);

QString StatusText(ItemStatus status, const ReportTexts& texts);
QColor StatusColor(ItemStatus status);
// "3f2a9c1e…b41e": enough to match the appendix by eye.
QString CompactDigest(const std::string& hex);
// "UTC+01:00 (Europe/Berlin)" of the local zone at ms.
QString TimeZoneText(int64_t ms);
QString TimeSourceText(TimeSource source, const ReportTexts& texts);
// "Endoscope (1280 × 720)", "not recorded (640 × 480)", "Endoscope"; empty when the notes hold
// neither name nor size.
QString CameraText(const ReportItem& item, const ReportTexts& texts);
// "Reference 20.0 mm · 25.0 mm · 3.10 mm"; empty without measurements.
QString MeasurementsText(const std::vector<Measurement>& measurements, const ReportTexts& texts);
// The caveat of measured lengths in the line above the footer.
void DrawMeasureCaveat(QPainter& painter, const Geometry& g, const ReportTexts& texts);

}  // namespace orvx::gallery::report_draw
