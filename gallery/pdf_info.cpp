/*
 * Patches PDF bytes written by Qt. It finds the last xref, trailer and startxref keywords, follows
 * the trailer's /Info reference to that dictionary object, and inserts the new entries just after
 * the object's opening "<<". It then shifts every in-use cross-reference offset at or after the
 * insertion point, and the startxref number, by the number of bytes inserted. Any step that finds
 * an unexpected layout returns the input unchanged.
 */
#include "gallery/pdf_info.h"

#include <QRegularExpression>

namespace orvx::gallery {

namespace {

// "<FEFF...>": UTF-16BE with its byte order mark, as hex, so no character needs escaping.
QByteArray PdfText(const QString& text) {
    // Each UTF-16 code unit becomes four upper-case hex digits, so a surrogate pair becomes two
    // units. Example: "Aé" gives "<FEFF004100E9>".
    QByteArray hex = "<FEFF";
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex + ">";
}

}  // namespace

QByteArray AddPdfInfoEntries(const QByteArray& pdf,
                             const std::vector<std::pair<QByteArray, QString>>& entries) {
    // The last occurrence of each keyword is used, and they must appear in the order xref,
    // trailer, startxref.
    const qsizetype xref = pdf.lastIndexOf("\nxref\n");
    const qsizetype trailer = pdf.lastIndexOf("\ntrailer\n");
    const qsizetype startxref = pdf.lastIndexOf("\nstartxref\n");
    if (xref < 0 || trailer < xref || startxref < trailer)
        return pdf;
    // Only the trailer's own bytes are searched. Latin-1 keeps one character per byte, so the
    // match lines up with the bytes.
    const QRegularExpressionMatch info =
        QRegularExpression(QStringLiteral("/Info (\\d+) 0 R"))
            .match(QString::fromLatin1(pdf.mid(trailer, startxref - trailer)));
    if (!info.hasMatch())
        return pdf;
    // The leading newline keeps "12 0 obj" from matching inside "112 0 obj".
    const QByteArray opening = "\n" + info.captured(1).toLatin1() + " 0 obj\n<<\n";
    const qsizetype object = pdf.indexOf(opening);
    // The object must lie before the table, where all the offsets being shifted point.
    if (object < 0 || object > xref)
        return pdf;
    const qsizetype insertAt = object + opening.size();
    QByteArray added;
    for (const auto& [key, text] : entries)
        added += "/" + key + " " + PdfText(text) + "\n";
    const qsizetype delta = added.size();

    // "xref\n0 N\n" then N entries of 20 bytes: "oooooooooo ggggg n \n".
    qsizetype at = xref + 6;
    const qsizetype headerEnd = pdf.indexOf('\n', at);
    const QList<QByteArray> header = pdf.mid(at, headerEnd - at).trimmed().split(' ');
    bool countOk = false;
    const int count = header.size() == 2 ? header[1].toInt(&countOk) : 0;
    // Accepts one subsection starting at object 0, whose N entries of 20 bytes end no later than
    // the newline before "trailer".
    if (!countOk || header[0] != "0" || headerEnd + 1 + qsizetype(count) * 20 > trailer + 1)
        return pdf;
    QByteArray table = pdf.mid(xref, trailer - xref);
    for (int i = 0; i < count; ++i) {
        const qsizetype entry = headerEnd + 1 + qsizetype(i) * 20 - xref;
        // Byte 17 of an entry is 'n' for an object in use. Free entries ('f') keep their numbers.
        if (table.at(entry + 17) != 'n')
            continue;
        bool ok = false;
        const qlonglong offset = table.mid(entry, 10).toLongLong(&ok);
        if (!ok)
            return pdf;
        // Example: 60 bytes inserted before an object at offset 1234 turn its entry into
        // "0000001294".
        if (offset >= insertAt)
            table.replace(entry, 10, QByteArray::number(offset + delta).rightJustified(10, '0'));
    }
    const qsizetype numberAt = startxref + 11;
    const qsizetype numberEnd = pdf.indexOf('\n', numberAt);
    bool ok = false;
    const qlonglong start = pdf.mid(numberAt, numberEnd - numberAt).trimmed().toLongLong(&ok);
    // startxref must name the "xref" keyword itself, one byte past the newline that was found.
    if (!ok || start != xref + 1)
        return pdf;
    // Reassembles the file: the body up to the insertion point, the entries, the rest of the body,
    // the rewritten table, the trailer through "startxref\n", the shifted number, then whatever
    // followed it.
    return pdf.left(insertAt) + added + pdf.mid(insertAt, xref - insertAt) + table +
           pdf.mid(trailer, numberAt - trailer) + QByteArray::number(start + delta) + "\n" +
           pdf.mid(numberEnd + 1);
}

}  // namespace orvx::gallery
