/*
 * Draws marks onto stills and saves the marked copy. MarkList keeps the marks with an undo/redo
 * stack. PaintMarks walks the marks in order with a per-kind painter, carrying the scale of the
 * last Reference forward to later Measure lines; MeasurementsOf repeats that walk without drawing.
 * SaveMarkedPicture hashes the original, burns the marks in through RenderMarked, writes the JPEG,
 * then records name, digest and measurements in the sidecar.
 */
#include "gallery/annotation.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <optional>

#include "gallery/media_scan.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail.h"

namespace orvx::gallery {

namespace {

// JPEG quality of the saved marked picture.
constexpr int kJpegQuality = 92;

// The head is a filled triangle whose sides go back from the head at 0.45 rad either side of the
// shaft, each 5 line widths long; at width 3 they are 15 px.
void PaintArrow(QPainter& painter, QPointF tail, QPointF head, double width) {
    painter.drawLine(tail, head);
    const double angle = std::atan2(head.y() - tail.y(), head.x() - tail.x());
    const double length = width * 5;
    const double spread = 0.45;  // radians either side of the shaft
    QPainterPath tip;
    tip.moveTo(head);
    tip.lineTo(head - QPointF(std::cos(angle - spread), std::sin(angle - spread)) * length);
    tip.lineTo(head - QPointF(std::cos(angle + spread), std::sin(angle + spread)) * length);
    tip.closeSubpath();
    painter.fillPath(tip, painter.pen().color());
}

// Text size follows the line width: 8 widths, so width 3 gives 24 px. The second family is a
// fallback for glyphs the first lacks.
QFont LabelFont(double width) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(static_cast<int>(width * 8));
    font.setBold(true);
    return font;
}

void PaintLabel(QPainter& painter, const QRectF& bounds, const QString& text, double width) {
    // A dark band behind the label keeps it readable on any picture.
    painter.fillRect(bounds.adjusted(-width, 0, width, 0), QColor(0, 0, 0, 150));
    painter.drawText(bounds, Qt::AlignLeft | Qt::AlignTop, text);
}

void PaintText(QPainter& painter, const Mark& mark, double width) {
    painter.setFont(LabelFont(width));
    // The 1e5 box is large enough that the text is neither wrapped nor clipped, so bounds is its
    // natural size placed at the mark's first point.
    const QRectF bounds = painter.boundingRect(QRectF(mark.points.front(), QSizeF(1e5, 1e5)),
                                               Qt::AlignLeft | Qt::AlignTop, mark.text);
    PaintLabel(painter, bounds, mark.text, width);
}

// A line with a short bar across each end, and its length (when known) beside its middle, on
// the side away from the line, kept inside the picture.
void PaintMeasuredLine(QPainter& painter, QPointF from, QPointF to, const QString& label,
                       double width, QSize picture) {
    painter.drawLine(from, to);
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    const QPointF across =
        length > 0 ? QPointF(-along.y(), along.x()) / length * (width * 3) : QPointF(0, width * 3);
    for (const QPointF end : {from, to})
        painter.drawLine(end - across, end + across);
    if (label.isEmpty())
        return;
    painter.setFont(LabelFont(width));
    QRectF bounds = painter.boundingRect(QRectF(QPointF(), QSizeF(1e5, 1e5)),
                                         Qt::AlignLeft | Qt::AlignTop, label);
    // Above a line that runs across, right of one that runs up and down.
    const QPointF middle = (from + to) / 2;
    const double gap = width * 4;
    // A line with |dx| >= |dy| counts as across; a 45-degree line gets its label above.
    if (std::abs(along.x()) >= std::abs(along.y()))
        bounds.moveCenter(middle - QPointF(0, gap + bounds.height() / 2));
    else
        bounds.moveCenter(middle + QPointF(gap + bounds.width() / 2, 0));
    // Inside the picture where it fits; a label wider or taller than a small picture starts at
    // its left or top edge.
    bounds.moveLeft(
        std::max(width, std::min(bounds.left(), picture.width() - bounds.width() - width)));
    // Same for the top, without a margin: a too-tall label starts at 0.
    bounds.moveTop(std::max(0.0, std::min(bounds.top(), picture.height() - bounds.height())));
    PaintLabel(painter, bounds, label, width);
}

// The scale a Reference mark gives; nullopt when it gives none.
std::optional<Scale> ScaleOf(const Mark& mark) {
    if (mark.points.size() < 2)
        return std::nullopt;
    return ScaleFromReference(mark.points.front(), mark.points.back(), mark.reference).scale;
}

}  // namespace

// Built once on first call; the order is red, yellow, green, blue, white.
const std::vector<QColor>& MarkColours() {
    static const std::vector<QColor> colours{QColor(0xff, 0x2d, 0x2d), QColor(0xff, 0xd6, 0x00),
                                             QColor(0x2e, 0xe0, 0x5a), QColor(0x2d, 0x8c, 0xff),
                                             QColor(0xff, 0xff, 0xff)};
    return colours;
}

void MarkList::Add(Mark mark) {
    marks_.push_back(std::move(mark));
    // A new mark ends the redo history: after Add, Redo returns false.
    undone_.clear();
}

// Marks and undone marks are two stacks. Add A, Add B, Undo: marks [A], undone [B]; Redo puts B
// back.
bool MarkList::Undo() {
    if (marks_.empty())
        return false;
    undone_.push_back(std::move(marks_.back()));
    marks_.pop_back();
    return true;
}

bool MarkList::Redo() {
    if (undone_.empty())
        return false;
    marks_.push_back(std::move(undone_.back()));
    undone_.pop_back();
    return true;
}

// One pass in mark order. Each Reference replaces the scale, even with nullopt, so Measure lines
// after an unusable Reference are left out until the next usable one; Measure lines of zero length
// are dropped too.
std::vector<Measurement> MeasurementsOf(const std::vector<Mark>& marks) {
    std::vector<Measurement> measurements;
    std::optional<Scale> scale;
    for (const Mark& mark : marks) {
        if (mark.kind == MarkKind::Reference) {
            scale = ScaleOf(mark);
            if (scale)
                measurements.push_back({true, mark.reference.value, mark.reference.unit});
        } else if (mark.kind == MarkKind::Measure && scale && mark.points.size() >= 2) {
            const double length = MeasuredLength(*scale, mark.points.front(), mark.points.back());
            if (length > 0)
                measurements.push_back({false, length, scale->unit});
        }
    }
    return measurements;
}

double MarkLineWidth(QSize picture) {
    // The larger side over 300, at least 3: 1920 x 1080 gives 6.4, 640 x 480 gives 3.
    return std::max(3.0, std::max(picture.width(), picture.height()) / 300.0);
}

void PaintMarks(QPainter& painter, const std::vector<Mark>& marks, QSize picture) {
    const double width = MarkLineWidth(picture);
    // save/restore hands the caller's pen, brush, font and hints back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    std::optional<Scale> scale;  // of the last Reference so far
    for (const Mark& mark : marks) {
        if (mark.points.empty())
            continue;
        painter.setPen(QPen(mark.colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        switch (mark.kind) {
            case MarkKind::Arrow:
                if (mark.points.size() >= 2)
                    PaintArrow(painter, mark.points.front(), mark.points.back(), width);
                break;
            case MarkKind::Ellipse:
                if (mark.points.size() >= 2)
                    painter.drawEllipse(
                        QRectF(mark.points.front(), mark.points.back()).normalized());
                break;
            case MarkKind::Freehand: {
                QPainterPath path(mark.points.front());
                for (size_t i = 1; i < mark.points.size(); ++i)
                    path.lineTo(mark.points[i]);
                painter.drawPath(path);
                break;
            }
            case MarkKind::Text:
                if (!mark.text.isEmpty())
                    PaintText(painter, mark, width);
                break;
            case MarkKind::Reference: {
                // Scale is updated before the point check, as MeasurementsOf does, so drawn
                // lengths and saved measurements agree.
                scale = ScaleOf(mark);
                if (mark.points.size() < 2)
                    break;
                QString label =
                    QString::fromStdString(FormatLength(mark.reference.value, mark.reference.unit));
                if (!mark.text.isEmpty())
                    label = mark.text + QStringLiteral(" ") + label;
                PaintMeasuredLine(painter, mark.points.front(), mark.points.back(),
                                  scale ? label : QString(), width, picture);
                break;
            }
            case MarkKind::Measure:
                if (mark.points.size() < 2)
                    break;
                PaintMeasuredLine(
                    painter, mark.points.front(), mark.points.back(),
                    scale ? QString::fromStdString(FormatLength(
                                MeasuredLength(*scale, mark.points.front(), mark.points.back()),
                                scale->unit))
                          : QString(),
                    width, picture);
                break;
        }
    }
    painter.restore();
}

QImage RenderMarked(const QImage& original, const std::vector<Mark>& marks) {
    // Drawing goes onto an RGB32 copy, so the original is never changed and any input format can
    // be painted.
    QImage marked = original.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&marked);
    PaintMarks(painter, marks, marked.size());
    // Ends painting before the image is returned, so all drawing is in it.
    painter.end();
    return marked;
}

MarkedSave SaveMarkedPicture(const std::string& originalPath, const QImage& original,
                             const std::vector<Mark>& marks, const FileWriteCalls& calls) {
    MarkedSave result;
    result.markedPath = MarkedPathFor(originalPath);
    // The hash comes first: an unreadable original stops the save before anything is written. Each
    // failing step leaves its cause in result.error and ok false.
    result.originalSha256 = Sha256OfFile(originalPath, &result.error);
    if (result.originalSha256.empty())
        return result;
    const std::string jpeg = EncodeJpeg(RenderMarked(original, marks), kJpegQuality, &result.error);
    if (jpeg.empty())
        return result;
    if (!ReplaceFileContents(result.markedPath, jpeg, &result.error, calls))
        return result;
    // Record the pair; the note and other fields stay. A damaged notes file is kept aside.
    Sidecar notes = ReadSidecar(originalPath).data;
    // Base name only; with no slash, rfind gives npos and npos + 1 wraps to 0, keeping the whole
    // path.
    notes.markedFile = result.markedPath.substr(result.markedPath.rfind('/') + 1);
    notes.originalSha256 = result.originalSha256;
    notes.measurements = MeasurementsOf(marks);
    const SidecarWrite written = WriteSidecar(originalPath, notes, calls);
    // Copied before the ok check, so a damaged notes file moved aside is reported even when the
    // write fails.
    result.keptDamaged = written.keptDamaged;
    if (!written.ok) {
        result.error = written.error;
        return result;
    }
    result.ok = true;
    return result;
}

}  // namespace orvx::gallery
