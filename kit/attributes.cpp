/*
 * Turns layout attribute strings into Qt values, falling back to a default instead of failing on
 * bad text. ParseFourInts is the shared base for margins, rectangles and sizes. ParseImageSpec
 * reads key='value' pairs through ReadPairs and treats the whole text as a file name when that
 * yields nothing.
 */
#include "kit/attributes.h"

#include <QStringList>

namespace orvx {

QColor ParseColor(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1Char('#'))) {
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits.remove(0, 2);
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    // More than eight hex digits cannot be AARRGGBB, so such text gives an invalid colour.
    if (!ok || digits.isEmpty() || digits.size() > 8) {
        return {};
    }
    // Up to six digits get full alpha: "FF8800" becomes 0xFFFF8800, while "80FF8800" keeps its
    // 0x80 alpha. Only the exact text "0" skips this and stays transparent; "00" is opaque black.
    if (digits.size() <= 6 && digits != QLatin1String("0")) {
        return QColor::fromRgb(value | 0xFF000000u);  // no alpha given: opaque
    }
    return QColor::fromRgba(value);  // AARRGGBB; "0" is fully transparent
}

FourInts ParseFourInts(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(','));
    int values[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
        // A part that is not a number gives 0, and parts after the fourth are ignored.
        values[i] = parts[i].trimmed().toInt();
    }
    return {values[0], values[1], values[2], values[3]};
}

QMargins ParseMargins(const QString& text) {
    const FourInts v = ParseFourInts(text);
    return {v.left, v.top, v.right, v.bottom};
}

QRect ParseRectLtrb(const QString& text) {
    const FourInts v = ParseFourInts(text);
    // Right and bottom are exclusive: "10,20,110,70" gives a rectangle at (10,20) of 100 by 50.
    return QRect(QPoint(v.left, v.top), QPoint(v.right - 1, v.bottom - 1));
}

QSize ParseSize(const QString& text) {
    const FourInts v = ParseFourInts(text);
    // Only the first two values count, as width and height.
    return {v.left, v.top};
}

bool ParseBool(const QString& text) {
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes");
}

namespace {

// Reads key='value' pairs; values may be quoted with ' or ".
bool ReadPairs(const QString& text, ImageSpec& imageAttribute) {
    int pos = 0;
    bool sawPair = false;
    const int size = static_cast<int>(text.size());
    while (pos < size) {
        while (pos < size && text[pos].isSpace()) {
            ++pos;
        }
        const int keyStart = pos;
        while (pos < size && text[pos] != QLatin1Char('=') && !text[pos].isSpace()) {
            ++pos;
        }
        // A word without '=' ends the scan, keeping the pairs read so far when there are any.
        if (pos >= size || text[pos] != QLatin1Char('=')) {
            return sawPair;
        }
        const QString key = text.mid(keyStart, pos - keyStart);
        ++pos;  // '='
        // An unquoted value rejects the whole text, so the caller treats it as a file name.
        if (pos >= size || (text[pos] != QLatin1Char('\'') && text[pos] != QLatin1Char('"'))) {
            return false;
        }
        const QChar quote = text[pos++];
        const int valueStart = pos;
        while (pos < size && text[pos] != quote) {
            ++pos;
        }
        const QString value = text.mid(valueStart, pos - valueStart);
        // An unclosed quote takes the rest of the text as the value and moves pos past the end,
        // which ends the loop.
        ++pos;  // closing quote
        sawPair = true;
        if (key == QLatin1String("file") || key == QLatin1String("res")) {
            imageAttribute.file = value;
        } else if (key == QLatin1String("source")) {
            imageAttribute.source = ParseRectLtrb(value);
        } else if (key == QLatin1String("dest")) {
            imageAttribute.dest = ParseRectLtrb(value);
        }
    }
    return sawPair;
}

}  // namespace

ImageSpec ParseImageSpec(const QString& text) {
    ImageSpec imageAttribute;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return imageAttribute;
    }
    // Pairs that were partly read are dropped, so text containing '=' that fails as pairs becomes
    // a plain file name.
    if (!trimmed.contains(QLatin1Char('=')) || !ReadPairs(trimmed, imageAttribute)) {
        imageAttribute = ImageSpec{};
        imageAttribute.file = trimmed;  // a bare file name
    }
    return imageAttribute;
}

}  // namespace orvx
