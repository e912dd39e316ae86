/*
 * Builds an inspection report as a PDF in memory and hands it to the output writer. WriteReport
 * checks the layout option and the logo. It then gathers each file's facts through
 * CollectReportItems (digests, sidecar notes, marked version, size, taken time) and checks the
 * output path. Next it plans every page with a null painter, using the writer only to measure, and
 * draws the planned pages in order, so each footer can show the final page count. Planning and
 * drawing call the same measuring helpers (PictureRect, ItemFields, CoverText), which keeps them
 * in agreement. Finally Author and Subject are patched into the PDF, and the output is checked
 * again before the write.
 */
#include "gallery/report.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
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
#include "gallery/pdf_info.h"
#include "gallery/recording_probe.h"
#include "gallery/report_output.h"
#include "gallery/report_sections.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail.h"

namespace orvx::gallery {

namespace {

using namespace report_draw;

// At 300 dots per inch, every device length below is in dots. The margin is 15 mm on each side.
constexpr int kDotsPerInch = 300;
constexpr double kMarginMm = 15.0;
// A picture alone on its page goes into the PDF at most this size: about 170 dpi across the
// printed width, and a 1080p still decodes at 5/8 scale.
const QSize kPictureBox(1200, 900);
// Example: with 3000 dots between the content top and noteBottom, the picture area is 1560 dots
// tall.
constexpr double kPictureShare = 0.52;  // of the content height, on an item's first page
// CheckLogo refuses a logo file over 8 MiB, or one whose header gives a side over 6000 pixels,
// before anything is decoded.
constexpr qint64 kLogoMaxBytes = 8 * 1024 * 1024;
constexpr int kLogoMaxSide = 6000;

// Describes one page, fixed before drawing starts; which fields matter depends on kind.
struct PagePlan {
    enum class Kind { Cover, ContactSheet, Item, SharedItems, Appendix };
    Kind kind = Kind::Cover;
    int item = -1;  // Item: the item; SharedItems: the first item
    qsizetype firstLine = 0;
    qsizetype lineCount = 0;
    // A continuation page repeats the heading with the "continued" text and draws only the
    // remaining note lines: no picture, no fields.
    bool continuation = false;
    int first = 0, count = 0;  // thumbnails or appendix rows
    bool withHeading = false;
    double top = 0;  // ContactSheet/Cover: where the thumbnails start
};

// Begins 1.6 heading lines below the content top, the same step DrawItemPage takes after its
// heading.
QRectF PictureArea(const Geometry& g) {
    const double top = g.content.top() + g.headingLine * 1.6;
    return QRectF(g.content.left(), top, g.content.width(),
                  (g.noteBottom - g.content.top()) * kPictureShare);
}

// The picture's place on an item's first page, from the size its header gives (the whole
// area when that is unknown), so planning and drawing agree before the picture is decoded.
QRectF PictureRect(const Geometry& g, const ReportItem& item) {
    const QRectF area = PictureArea(g);
    // Width or height stays 0 when the picture's header or the recording's headers could not be
    // read.
    if (item.width <= 0 || item.height <= 0)
        return area;
    return FitPictureRect(QSizeF(item.width, item.height), area);
}

// The label/value rows under an item's picture.
std::vector<FieldRow> ItemFields(const ReportItem& item, const ReportTexts& texts) {
    std::vector<FieldRow> rows;
    // The time row is always present: the local time, then in brackets the source it came from.
    rows.push_back({ToQString(texts.time), LocalTime(item.taken.ms) + QStringLiteral(" (") +
                                               TimeSourceText(item.taken.source, texts) +
                                               QStringLiteral(")")});
    rows.push_back({ToQString(texts.status), StatusText(item.status, texts)});
    if (!item.location.empty())
        rows.push_back({ToQString(texts.location), ToQString(item.location), false, 3});
    if (const QString camera = CameraText(item, texts); !camera.isEmpty())
        rows.push_back({ToQString(texts.camera), camera, false, 2});
    // The asterisk appears under the same condition as the measuring caveat that DrawItemPage
    // draws.
    if (!item.measurements.empty())
        rows.push_back({ToQString(texts.measurements) + QStringLiteral(" *"),
                        MeasurementsText(item.measurements, texts), false, 3});
    QString file = FileName(item.path);
    if (item.marked)
        file += QStringLiteral(" (") + ToQString(texts.markedShown) + QStringLiteral(": ") +
                FileName(item.shownPath) + QStringLiteral(")");
    rows.push_back({ToQString(texts.file), file});
    QString digest = ToQString(item.originalSha256);
    if (item.originalChanged)
        digest += QStringLiteral(" (") + ToQString(texts.originalChanged) + QStringLiteral(")");
    rows.push_back({ToQString(texts.originalSha256), digest, true});
    if (item.marked)
        rows.push_back({ToQString(texts.markedSha256), ToQString(item.markedSha256), true});
    if (item.width > 0 && item.height > 0)
        rows.push_back({ToQString(texts.resolution),
                        QStringLiteral("%1 × %2").arg(item.width).arg(item.height)});
    if (item.kind == MediaKind::Recording) {
        // durationMs is -1 when the recording gave no frame rate, and then the "not recorded" text
        // is shown.
        rows.push_back({ToQString(texts.duration), item.durationMs >= 0
                                                       ? ToQString(FormatDuration(item.durationMs))
                                                       : ToQString(texts.notRecorded)});
        rows.push_back({ToQString(texts.frames), QString::number(item.frameCount)});
    }
    return rows;
}

// Runs FieldRows with a null painter, only to measure, from the same start point DrawItemPage
// uses. It adds the half-line gap and one line for the "Note" label, so the planner knows where
// note text begins. It must follow the steps of DrawItemPage, or planned lines would overflow or
// leave gaps.
double NoteTop(const Geometry& g, const ReportItem& item, const ReportTexts& texts,
               QPaintDevice* device) {
    const double y =
        FieldRows(nullptr, g, ItemFields(item, texts),
                  PictureRect(g, item).bottom() + g.textLine * 0.8, g.FieldLine(), device);
    return y + g.textLine * 0.5 + g.textLine;  // gap, then the "Note" label's line
}

void DrawPicture(QPainter& painter, const Geometry& g, const ReportItem& item,
                 const ReportTexts& texts, ReportResult& result) {
    DrawItemPicture(painter, g, item, PictureArea(g), kPictureBox, texts, result);
}

// The heading reads "n / count  kind  file name" and is cut in the middle to fit the content
// width.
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
    // Picture, caveat and fields appear on an item's first page only.
    if (!plan.continuation) {
        DrawPicture(painter, g, item, texts, result);
        if (!item.measurements.empty())
            DrawMeasureCaveat(painter, g, texts);
        y = FieldRows(&painter, g, ItemFields(item, texts),
                      PictureRect(g, item).bottom() + g.textLine * 0.8, g.FieldLine(),
                      painter.device());
        y += g.textLine * 0.5;
        // The label is drawn only for a note; an empty note was cleared to no lines in
        // WriteReport.
        if (!noteLines.isEmpty()) {
            painter.setFont(g.labelFont);
            y = DrawLines(painter, {ToQString(texts.note)}, g.content.left(), y, g.textLine);
        }
    }
    painter.setFont(g.textFont);
    DrawLines(painter, noteLines.mid(plan.firstLine, plan.lineCount), g.content.left(), y,
              g.textLine);
}

// Holds references only; everything they point to lives in WriteReport's scope for the whole plan
// and draw.
struct PlanInputs {
    const Geometry& g;
    const ReportRequest& request;
    const std::vector<ReportItem>& items;
    const std::vector<QStringList>& notes;
    const ReportTexts& texts;
    const QImage& logo;
    int64_t createdAtMs;
    QPaintDevice* device;
};

// The cover with as many thumbnails as fit above the signature, then pages of the rest.
void PlanCoverAndContactSheet(const PlanInputs& in, std::vector<PagePlan>& pages) {
    const Geometry& g = in.g;
    const SheetGrid grid = ContactGrid(g, in.items.size());
    const int total = static_cast<int>(in.items.size());
    PagePlan cover;
    // CoverText with a null painter returns where the cover text ends, and the thumbnails begin
    // there. Only whole rows that fit above the signature are taken.
    cover.top =
        CoverText(nullptr, g, in.request, in.items, in.texts, in.createdAtMs, in.logo, in.device);
    cover.count =
        std::min(total, SheetRowsFitting(g, grid, cover.top, SignatureTop(g), true) * grid.columns);
    // When no row fits on the cover, the first sheet page (first == 0) carries the heading
    // instead.
    cover.withHeading = cover.count > 0;  // else the sheet starts on the next page
    pages.push_back(cover);
    for (int first = cover.count; first < total;) {
        PagePlan sheet;
        sheet.kind = PagePlan::Kind::ContactSheet;
        sheet.first = first;
        sheet.top = g.content.top();
        sheet.withHeading = first == 0;
        // At least one row goes on each sheet page, so the loop advances even when the space seems
        // too small for a row.
        sheet.count = std::min(
            total - first,
            std::max(1, SheetRowsFitting(g, grid, sheet.top, g.noteBottom, sheet.withHeading)) *
                grid.columns);
        pages.push_back(sheet);
        first += sheet.count;
    }
}

// One item per page: the first with picture and fields and as much note as fits, then
// continuation pages for the rest of a long note.
void PlanItemPages(const PlanInputs& in, std::vector<PagePlan>& pages) {
    const Geometry& g = in.g;
    const double continuationTop = g.content.top() + g.headingLine * 1.6;
    // Counts the whole text lines between top and noteBottom, at least 1. Example: 500 dots at 48
    // dots a line gives 10.
    const auto fitting = [&g](double top) {
        return std::max<qsizetype>(1, static_cast<qsizetype>((g.noteBottom - top) / g.textLine));
    };
    for (size_t i = 0; i < in.items.size(); ++i) {
        const qsizetype total = in.notes[i].size();
        // An empty note gives 0 lines on the first page and no continuation page.
        qsizetype first = std::min(total, fitting(NoteTop(g, in.items[i], in.texts, in.device)));
        PagePlan page;
        page.kind = PagePlan::Kind::Item;
        page.item = static_cast<int>(i);
        page.lineCount = first;
        pages.push_back(page);
        // Continuation pages reuse the same item and start just below the heading.
        while (first < total) {
            page.firstLine = first;
            page.lineCount = std::min(total - first, fitting(continuationTop));
            page.continuation = true;
            pages.push_back(page);
            first += page.lineCount;
        }
    }
}

std::vector<PagePlan> PlanPages(const PlanInputs& in, const std::vector<DigestRow>& digests) {
    std::vector<PagePlan> pages;
    PlanCoverAndContactSheet(in, pages);
    const int perPage = in.request.itemsPerPage;
    // With more than one item per page, each group gets one SharedItems page that names its first
    // item. Example: 7 items at 4 per page give pages starting at items 0 and 4.
    if (perPage <= 1) {
        PlanItemPages(in, pages);
    } else {
        for (size_t first = 0; first < in.items.size(); first += static_cast<size_t>(perPage)) {
            PagePlan page;
            page.kind = PagePlan::Kind::SharedItems;
            page.item = static_cast<int>(first);
            pages.push_back(page);
        }
    }
    const int total = static_cast<int>(digests.size());
    // Only the first appendix page carries the heading, which is why its row count is asked
    // separately.
    for (int first = 0; first < total;) {
        PagePlan page;
        page.kind = PagePlan::Kind::Appendix;
        page.first = first;
        page.withHeading = first == 0;
        page.count = std::min(total - first,
                              AppendixRowsPerPage(in.g, page.withHeading, in.device, in.texts));
        pages.push_back(page);
        first += page.count;
    }
    return pages;
}

void DrawPage(QPainter& painter, const PlanInputs& in, const PagePlan& plan,
              const std::vector<DigestRow>& digests, ReportResult& result) {
    const Geometry& g = in.g;
    // The grid comes from the item count exactly as in planning, so columns match what was
    // planned.
    const SheetGrid grid = ContactGrid(g, in.items.size());
    switch (plan.kind) {
        case PagePlan::Kind::Cover:
            // Draws the cover text for real; its returned position is not needed, since plan.top
            // already holds it.
            CoverText(&painter, g, in.request, in.items, in.texts, in.createdAtMs, in.logo,
                      painter.device());
            DrawContactSheet(painter, g, grid, in.items, plan.first, plan.count, plan.top,
                             plan.withHeading, in.texts);
            DrawSignature(painter, g, in.texts);
            break;
        case PagePlan::Kind::ContactSheet:
            DrawContactSheet(painter, g, grid, in.items, plan.first, plan.count, plan.top,
                             plan.withHeading, in.texts);
            break;
        case PagePlan::Kind::Item:
            DrawItemPage(painter, g, in.items[static_cast<size_t>(plan.item)], plan.item + 1,
                         static_cast<int>(in.items.size()), plan,
                         in.notes[static_cast<size_t>(plan.item)], in.texts, result);
            break;
        case PagePlan::Kind::SharedItems:
            DrawSharedItemPage(painter, g, in.items, plan.item, in.request.itemsPerPage, in.texts,
                               result);
            break;
        case PagePlan::Kind::Appendix:
            DrawAppendixPage(painter, g, digests, plan.first, plan.count, plan.withHeading,
                             in.texts);
            break;
    }
}

// Example: heading "Report", place "Hall 2", number "17" give "Report: Hall 2 (17)". Missing parts
// are left out together with their punctuation.
QString SubjectOf(const ReportRequest& request, const ReportTexts& texts) {
    QString subject = ToQString(texts.heading);
    if (!request.place.empty())
        subject += QStringLiteral(": ") + ToQString(request.place);
    if (!request.number.empty())
        subject += QStringLiteral(" (") + ToQString(request.number) + QStringLiteral(")");
    return subject;
}

// The inspector and the company.
QString AuthorOf(const ReportRequest& request) {
    // A comma joins the two only when both are present. With neither, the author is empty.
    QString author = ToQString(request.inspector);
    if (!request.company.empty())
        author +=
            (author.isEmpty() ? QString() : QStringLiteral(", ")) + ToQString(request.company);
    return author;
}

// Title, author, subject and creation date in the XMP metadata; the information dictionary
// gets the same (Qt's writer fills in title and creation date, AddPdfInfoEntries the rest).
QByteArray XmpMetadata(const ReportRequest& request, const ReportTexts& texts,
                       int64_t createdAtMs) {
    // Escaping keeps markup characters in user text from breaking the XML.
    const auto escaped = [](const QString& text) { return text.toHtmlEscaped().toUtf8(); };
    const QString subject = SubjectOf(request, texts), author = AuthorOf(request);
    // Writes the local time with its UTC offset at that instant, for example
    // "2024-03-05T14:07:59+01:00".
    const QByteArray date =
        QDateTime::fromMSecsSinceEpoch(createdAtMs)
            .toOffsetFromUtc(QDateTime::fromMSecsSinceEpoch(createdAtMs).offsetFromUtc())
            .toString(Qt::ISODate)
            .toUtf8();
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
           "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
           "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
           "xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>\n"
           "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>" +
           escaped(ToQString(request.title)) +
           "</rdf:li></rdf:Alt></dc:title>\n"
           "<dc:creator><rdf:Seq><rdf:li>" +
           escaped(author) +
           "</rdf:li></rdf:Seq></dc:creator>\n"
           "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>" +
           escaped(subject) +
           "</rdf:li></rdf:Alt></dc:description>\n"
           "<xmp:CreateDate>" +
           date + "</xmp:CreateDate>\n<xmp:CreatorTool>ORVX</xmp:CreatorTool>\n" +
           "<pdf:Producer>ORVX</pdf:Producer>\n"
           "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>";
}

// The logo as the cover draws it; null image with error when it cannot be.
QImage LoadLogo(const std::string& path, std::string* error) {
    *error = CheckLogo(path);
    // Checking first means sizes are refused from the header alone, before any decoding.
    if (!error->empty())
        return {};
    QImageReader reader(ToQString(path));
    // Applies the picture's stored orientation, so the logo is drawn upright.
    reader.setAutoTransform(true);
    QImage logo = reader.read();
    if (logo.isNull()) {
        *error = "logo " + path + ": not a picture (" + reader.errorString().toStdString() + ")";
        return {};
    }
    // At most 600 x 240 dots: 55 x 22 mm at about 280 dpi.
    if (logo.width() > 600 || logo.height() > 240)
        logo = logo.scaled(600, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Logos larger than 600 × 240 have already been scaled down, keeping their aspect ratio.
    return logo;
}

// Copies the refusal's message and whether the output exists into the result. It returns true only
// for a refusal.
bool Refused(const ReportOutput& output, ReportResult& result) {
    if (output.kind != ReportOutput::Kind::Refused)
        return false;
    result.error = output.error;
    result.outputExists = output.exists;
    return true;
}

// The name recorded in the sidecar is tried beside the original first, then the conventional
// "-marked.jpg" name. Only a file that access() reports readable counts. Empty when neither is.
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

// The same four counts that WriteReport's error message lists.
bool IsItemsPerPage(int count) {
    return count == 1 || count == 2 || count == 4 || count == 6;
}

// An empty text means the logo is acceptable. Only the file's metadata and the image header are
// read here. The MiB figure is rounded down, so an 8.5 MiB file is refused as "8 MiB".
std::string CheckLogo(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return "logo " + path + ": " + std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "logo " + path + ": not a file";
    if (info.st_size > kLogoMaxBytes)
        return "logo " + path + ": too large (" + std::to_string(info.st_size / (1024 * 1024)) +
               " MiB; at most 8 MiB)";
    QImageReader reader(ToQString(path));
    if (!reader.canRead())
        return "logo " + path + ": not a picture (JPEG, PNG or BMP)";
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return "logo " + path + ": not a picture (no size in its header)";
    if (size.width() > kLogoMaxSide || size.height() > kLogoMaxSide)
        return "logo " + path + ": too large (" + std::to_string(size.width()) + " x " +
               std::to_string(size.height()) + " pixels; at most 6000 x 6000)";
    return {};
}

// Scales to fit keeping the aspect ratio, centred across and aligned to the top. Example: 1920 ×
// 1080 in a 2000 × 1000 area gives 1777.8 × 1000, starting 111.1 dots in.
QRectF FitPictureRect(QSizeF picture, const QRectF& area) {
    if (picture.isEmpty() || area.isEmpty())
        return {};
    const QSizeF size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.left() + (area.width() - size.width()) / 2, area.top(), size.width(),
                  size.height());
}

// Rounds to tenths of a second; a negative duration counts as 0. Example: 65,049 ms gives 650
// tenths and "01:05.0". 3,723,456 ms gives "1:02:03.5".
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

// Stops at the first file it cannot use, with the error set. A damaged sidecar only adds a
// warning, and its data is still used.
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
        // Sha256OfFile has written the error when it returns an empty digest.
        if (item.originalSha256.empty())
            return collected;
        const SidecarRead notes = ReadSidecar(path);
        if (notes.state == SidecarState::Damaged)
            collected.warnings.push_back(notes.error);
        item.note = notes.data.note;
        item.camera = notes.data.camera;
        item.cameraWidth = notes.data.cameraWidth;
        item.cameraHeight = notes.data.cameraHeight;
        item.status = notes.data.status;
        item.location = notes.data.location;
        // Without a marked version, the original itself is shown.
        item.shownPath = path;
        if (item.kind == MediaKind::Picture) {
            const std::string marked = MarkedVersionOf(path, notes.data);
            if (!marked.empty()) {
                item.shownPath = marked;
                item.marked = true;
                // The lengths were measured on the marked version, shown only with it.
                item.measurements = notes.data.measurements;
                item.markedSha256 = Sha256OfFile(marked, &collected.error);
                if (item.markedSha256.empty())
                    return collected;
                // The digest recorded when the picture was marked is compared only when the
                // sidecar holds one. A mismatch is a warning, not an error.
                if (!notes.data.originalSha256.empty() &&
                    notes.data.originalSha256 != item.originalSha256) {
                    item.originalChanged = true;
                    collected.warnings.push_back(path +
                                                 ": the original was changed after it was marked");
                }
            }
            // The size is read from the original, not from the marked version.
            PictureSize(path, &item.width, &item.height);
        } else {
            const RecordingInfo recording = ProbeRecording(path);
            item.width = recording.width;
            item.height = recording.height;
            item.frameCount = recording.frameCount;
            // -1 marks an unknown duration, both for ItemFields and for TakenTimeOf.
            item.durationMs = recording.fps > 0 ? recording.durationMs : -1;
        }
        item.taken = TakenTimeOf(path, item.kind == MediaKind::Recording,
                                 item.modifiedNs / 1'000'000, item.durationMs);
        collected.items.push_back(std::move(item));
    }
    return collected;
}

// Runs its checks in order and returns at the first failure, with the error set. Nothing is
// written unless every check and the drawing succeed.
ReportResult WriteReport(const ReportRequest& request, const std::string& outPath,
                         const FileWriteCalls& calls) {
    ReportResult result;
    if (!IsItemsPerPage(request.itemsPerPage)) {
        result.error =
            "items per page must be 1, 2, 4 or 6, not " + std::to_string(request.itemsPerPage);
        return result;
    }
    QImage logo;
    if (!request.logoPath.empty()) {
        logo = LoadLogo(request.logoPath, &result.error);
        if (logo.isNull())
            return result;
    }
    CollectedItems collected = CollectReportItems(request.files);
    if (!collected.error.empty()) {
        result.error = collected.error;
        return result;
    }
    result.warnings = collected.warnings;
    std::vector<ReportItem>& items = collected.items;
    // The originals, the shown versions and the sidecar paths all go to CheckReportOutput together
    // with the output path.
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
    // The PDF is built in memory, so nothing reaches the output path before the second check.
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the writer before the buffer is closed and its bytes are patched.
        QPdfWriter writer(&buffer);
        writer.setResolution(kDotsPerInch);
        writer.setPageSize(QPageSize(request.pageFormat == PageFormat::Letter ? QPageSize::Letter
                                                                              : QPageSize::A4));
        writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                              QPageLayout::Millimeter);
        writer.setTitle(ToQString(request.title));
        writer.setCreator(QStringLiteral("ORVX"));
        writer.setDocumentXmpMetadata(XmpMetadata(request, texts, createdAtMs));
        // Geometry is read from the writer after its page size and margins are set, and must stay
        // after those calls.
        const Geometry g(writer);

        std::vector<QStringList> notes;
        for (const ReportItem& item : items)
            notes.push_back(
                WrapLines(ToQString(item.note).trimmed(), g.textFont, g.content.width(), &writer));
        // Wrapping an empty note yields one empty line. Clearing it gives the note no lines and no
        // "Note" label.
        for (QStringList& lines : notes) {
            if (lines.size() == 1 && lines.front().isEmpty())
                lines.clear();
        }
        const PlanInputs in{g, request, items, notes, texts, logo, createdAtMs, &writer};
        const std::vector<DigestRow> digests = DigestRows(items);
        const std::vector<PagePlan> pages = PlanPages(in, digests);
        // The page count is known before the first page is drawn, so every footer can show it.
        result.pageCount = static_cast<int>(pages.size());

        QPainter painter;
        if (!painter.begin(&writer)) {
            result.error = "cannot draw the report " + outPath;
            return result;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (size_t p = 0; p < pages.size(); ++p) {
            // The writer starts with one page, so only later pages need newPage.
            if (p > 0 && !writer.newPage()) {
                result.error = "cannot start page " + std::to_string(p + 1) + " of " + outPath;
                return result;
            }
            DrawPage(painter, in, pages[p], digests, result);
            DrawHeaderAndFooter(painter, g, request, texts, createdAtMs, static_cast<int>(p) + 1,
                                result.pageCount);
        }
        if (!painter.end()) {
            result.error = "cannot finish the report " + outPath;
            return result;
        }
    }
    buffer.close();
    // AddPdfInfoEntries returns the bytes unchanged when their layout is unexpected; the report is
    // then written without those two entries.
    pdf = AddPdfInfoEntries(
        pdf, {{"Author", AuthorOf(request)}, {"Subject", SubjectOf(request, texts)}});
    // Checked again because the output path or the inputs may have changed while the report was
    // drawn.
    output = CheckReportOutput(outPath, inputs, request.output);
    if (Refused(output, result))
        return result;
    result.ok = WriteReportOutput(outPath, output, std::string_view(pdf.constData(), pdf.size()),
                                  &result.error, calls);
    return result;
}

}  // namespace orvx::gallery
