// Parsers for the attribute values of the layout files: colours, rectangles, sizes, booleans
// and image descriptions. They never fail loudly: a malformed value yields the documented
// fallback so a bad layout degrades instead of aborting the window.
#pragma once

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

namespace orvx {

// "AARRGGBB" or "RRGGBB", with or without '#' (also "0x"). Returns an invalid QColor when the
// text is not hexadecimal; "0" and "00000000" are a fully transparent colour.
QColor ParseColor(const QString& text);

// Up to four comma-separated integers (left, top, right, bottom); missing ones are 0.
struct FourInts {
    int left = 0, top = 0, right = 0, bottom = 0;
};
FourInts ParseFourInts(const QString& text);
QMargins ParseMargins(const QString& text);  // left, top, right, bottom as margins
QRect ParseRectLtrb(const QString& text);    // left, top, right, bottom as a rectangle
QSize ParseSize(const QString& text);        // "cx,cy"; missing parts 0

// "true"/"1"/"yes" (any case) are true; everything else false.
bool ParseBool(const QString& text);

// An image attribute: a bare file name, or key='value' pairs (file, source, dest). Unknown keys
// are ignored. Rectangles are left, top, right, bottom in the image (source) or in the control
// (dest); an empty rectangle means "whole image" / "whole control".
struct ImageSpec {
    QString file;
    QRect source;
    QRect dest;
    bool IsEmpty() const { return file.isEmpty(); }
};
ImageSpec ParseImageSpec(const QString& text);

}  // namespace orvx
