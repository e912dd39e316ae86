// Adds entries (Author, Subject) to the document information dictionary of a PDF that Qt's
// writer made, which fills in only Title, Creator, Producer and CreationDate. The entries go
// into the dictionary object the trailer names, and every cross-reference offset after them is
// moved by the bytes added, so the file stays a valid PDF. Pure function; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace orvx::gallery {

// Returns the PDF with the entries (key without the slash, text) added; the PDF unchanged
// when its layout is not the one expected (one classic cross-reference table, the
// information dictionary written as "N 0 obj\n<<\n").
QByteArray AddPdfInfoEntries(const QByteArray& pdf,
                             const std::vector<std::pair<QByteArray, QString>>& entries);

}  // namespace orvx::gallery
