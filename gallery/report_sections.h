// The report's cover, contact sheet, shared item pages and digest appendix (internal to the
// report). Each section measures what fits before anything is drawn, so the plan of pages
// and the drawing agree. Needs a QGuiApplication; one thread at a time.
#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>

#include <string>
#include <vector>

#include "gallery/report_draw.h"

namespace orvx::gallery::report_draw {

// The picture of an item fitted into area, decoded at most at box; a grey placeholder that
// says why when it cannot be read (and the reason among the result's missing pictures).
void DrawItemPicture(QPainter& painter, const Geometry& g, const ReportItem& item,
                     const QRectF& area, QSize box, const ReportTexts& texts, ReportResult& result);

// The cover's text (logo, company, title, facts, findings, conclusion, recommendations):
// drawn with a painter, measured without one. Returns the y below it.
double CoverText(QPainter* painter, const Geometry& g, const ReportRequest& request,
                 const std::vector<ReportItem>& items, const ReportTexts& texts,
                 int64_t createdAtMs, const QImage& logo, QPaintDevice* device);
// The signature line at the foot of the cover; returns its top.
double SignatureTop(const Geometry& g);
void DrawSignature(QPainter& painter, const Geometry& g, const ReportTexts& texts);

// Numbered thumbnails with their status (colour, and the word where the cell is wide
// enough), 6 to 20 columns by the number of items.
struct SheetGrid {
    int columns = 1;
    double cellWidth = 0, cellHeight = 0, thumbHeight = 0;
};
SheetGrid ContactGrid(const Geometry& g, size_t itemCount);
// Rows of the grid between top and bottom (with the sheet's heading when withHeading).
int SheetRowsFitting(const Geometry& g, const SheetGrid& grid, double top, double bottom,
                     bool withHeading);
void DrawContactSheet(QPainter& painter, const Geometry& g, const SheetGrid& grid,
                      const std::vector<ReportItem>& items, int first, int count, double top,
                      bool withHeading, const ReportTexts& texts);

// A page of perPage (2, 4 or 6) items from first, each with its caption.
void DrawSharedItemPage(QPainter& painter, const Geometry& g, const std::vector<ReportItem>& items,
                        int first, int perPage, const ReportTexts& texts, ReportResult& result);

// One row of the appendix: an item's original, or its marked version.
struct DigestRow {
    int item = 0;  // 0-based
    bool marked = false;
    std::string hex;
};
std::vector<DigestRow> DigestRows(const std::vector<ReportItem>& items);
// Rows on one appendix page (two columns); the first page also holds heading and legend.
int AppendixRowsPerPage(const Geometry& g, bool withHeading, QPaintDevice* device,
                        const ReportTexts& texts);
void DrawAppendixPage(QPainter& painter, const Geometry& g, const std::vector<DigestRow>& rows,
                      int first, int count, bool withHeading, const ReportTexts& texts);

}  // namespace orvx::gallery::report_draw
