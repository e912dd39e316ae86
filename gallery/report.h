// The inspection report: a PDF with a cover (company and logo, title, report number, place or
// customer, inspector, when it was made, the time range of the items and their time zone,
// camera and resolution as recorded, the findings by status, conclusion, recommendations and
// a signature line, then a contact sheet of every item as a numbered thumbnail with its
// status), the items 1, 2, 4 or 6 to a page (the picture, the marked version when there is
// one, or a recording's first frame, with a caption: time, file, status, location, camera,
// measurements, note, digest), and an appendix with the full SHA-256 of every original and marked
// version. A running header (title, number, date) and "Page x of y" on every page; A4 or Letter;
// fonts embedded (Chinese included). At one item per page the whole note and the full digest are on
// the item's page (continued on further pages); on shared pages the note is cut with an
// ellipsis where the caption ends. Every page that shows a measured length says, at its foot,
// that it holds only in the plane of the reference, and so does the cover. Pictures are drawn at
// most at 200 dpi of their printed size.
//
// The PDF is drawn into memory and written through a temporary file and a rename, so a full
// disk or any other failure leaves no half file and the previous file, if any, untouched; a
// device (/dev/stdout) is written in place.
//
// Needs a QGuiApplication (fonts); any one thread at a time (QPainter on a QPdfWriter).
#pragma once

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/safe_file_write.h"
#include "gallery/item_time.h"
#include "gallery/media_scan.h"
#include "gallery/report_output.h"
#include "gallery/report_texts.h"
#include "gallery/sidecar.h"

namespace orvx::gallery {

enum class PageFormat { A4, Letter };

// The items on one page: 1, 2, 4 or 6.
bool IsItemsPerPage(int count);

struct ReportRequest {
    std::string title;
    std::string number;           // report number; may be empty
    std::string company;          // may be empty
    std::string logoPath;         // a picture file (JPEG, PNG, BMP); empty: no logo
    std::string conclusion;       // may be empty
    std::string recommendations;  // may be empty
    int itemsPerPage = 1;         // IsItemsPerPage
    std::string place;            // place or customer; may be empty
    std::string inspector;        // may be empty
    PageFormat pageFormat = PageFormat::A4;
    ReportLanguage language = ReportLanguage::English;
    std::vector<std::string> files;  // pictures and recordings, in report order
    int64_t createdAtMs = 0;         // when the report is made; 0 = now
    // Whether an existing regular file at the output path may be replaced (a save dialog that
    // asked; --force). The report's own files, links and devices follow CheckReportOutput.
    OutputPolicy output = OutputPolicy::KeepExisting;
};

// One item as the report shows it, gathered from the file, its notes and its marked version.
struct ReportItem {
    std::string path;
    MediaKind kind = MediaKind::Picture;
    int64_t modifiedNs = 0;
    TakenTime taken;        // when it was taken (a recording: when it started)
    std::string shownPath;  // the marked version when there is one, else path
    bool marked = false;
    std::string note;
    std::string camera;
    int32_t cameraWidth = 0, cameraHeight = 0;  // the camera's picture size; 0: not recorded
    ItemStatus status = ItemStatus::None;
    std::string location;
    std::string originalSha256;
    std::string markedSha256;      // of shownPath when marked
    bool originalChanged = false;  // the notes hold another digest for the original
    int32_t width = 0, height = 0;
    int64_t durationMs = -1;                // recordings
    uint32_t frameCount = 0;                // recordings
    std::vector<Measurement> measurements;  // on the marked version
};

struct CollectedItems {
    std::vector<ReportItem> items;
    std::vector<std::string> warnings;  // damaged notes, changed originals
    std::string error;                  // a file that is missing, unreadable or not media
};

// Reads each file's notes, marked version, digest and (recordings) header. Stops at the first
// file that cannot be used at all; a damaged notes file only adds a warning.
CollectedItems CollectReportItems(const std::vector<std::string>& files);

struct ReportResult {
    bool ok = false;
    std::string error;                  // "cannot write <path>: <cause>" and the like
    std::vector<std::string> warnings;  // items shown with a placeholder, damaged notes, ...
    // The pictures that could not be drawn (also among the warnings): their pages show a
    // placeholder that says why. A report with any is written but is not complete.
    std::vector<std::string> missingPictures;
    bool outputExists = false;  // refused: a file is at the output path and may not be replaced
    int pageCount = 0;
};

// Checks that a logo file is a picture the report can draw: it exists, is at most 8 MiB and
// 6000 x 6000 pixels. Empty error when it is; else "logo <path>: <why>".
std::string CheckLogo(const std::string& path);

// Makes the report of request.files and writes it to outPath (UTF-8), where
// CheckReportOutput allows: never over one of the report's files, a link or a file the request
// does not allow to be replaced; a device in place.
ReportResult WriteReport(const ReportRequest& request, const std::string& outPath,
                         const FileWriteCalls& calls = SystemFileWriteCalls());

// The largest rectangle of picture's aspect inside area, centred horizontally, at its top.
QRectF FitPictureRect(QSizeF picture, const QRectF& area);

// "mm:ss.t" (or "h:mm:ss.t" from one hour) of a duration in milliseconds, to a tenth of a
// second (a short clip of a few frames does not read as 00:00).
std::string FormatDuration(int64_t durationMs);

}  // namespace orvx::gallery
