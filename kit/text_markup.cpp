/*
 * Splits text carrying {u}, {b} and {i} tags into styled runs, and draws a list of runs as a
 * single line. ParseMarkup produces the runs. StripMarkup joins their text into plain text, and
 * DrawMarkupLine measures them and then paints each with a font derived from one base font.
 */
#include "kit/text_markup.h"

#include <QFontMetrics>
#include <QPainter>

namespace orvx {

namespace {

// Each tag sets or clears one bool member of TextRun through a pointer-to-member, so the parser
// treats all three styles alike.
struct Tag {
    const char* open;
    const char* close;
    bool TextRun::*flag;
};

constexpr Tag kTags[] = {
    {"{u}", "{/u}", &TextRun::underline},
    {"{b}", "{/b}", &TextRun::bold},
    {"{i}", "{/i}", &TextRun::italic},
};

// Styles only switch on here, so a base font that is already bold stays bold for a run without
// bold.
QFont RunFont(const QFont& base, const TextRun& run) {
    QFont font = base;
    if (run.underline) {
        font.setUnderline(true);
    }
    if (run.bold) {
        font.setBold(true);
    }
    if (run.italic) {
        font.setItalic(true);
    }
    return font;
}

}  // namespace

std::vector<TextRun> ParseMarkup(const QString& text) {
    std::vector<TextRun> runs;
    TextRun current;
    int pos = 0;
    const int size = static_cast<int>(text.size());
    while (pos < size) {
        bool matched = false;
        for (const Tag& tag : kTags) {
            const QLatin1String open(tag.open);
            const QLatin1String close(tag.close);
            // Tags neither nest nor count: "{b}{b}x{/b}y" yields bold x, then plain y, because a
            // close tag simply clears the flag.
            const bool isOpen = text.mid(pos, open.size()) == open;
            const bool isClose = text.mid(pos, close.size()) == close;
            if (!isOpen && !isClose) {
                continue;
            }
            // A run ends at each tag, so runs never contain tag text. Adjacent tags such as
            // "{b}{i}" add no empty run between them.
            if (!current.text.isEmpty()) {
                runs.push_back(current);
                current.text.clear();
            }
            current.*(tag.flag) = isOpen;
            pos += static_cast<int>(isOpen ? open.size() : close.size());
            matched = true;
            break;
        }
        if (!matched) {
            // Text that matches no tag, such as "{x}", is kept as ordinary text one character at a
            // time.
            current.text += text[pos++];
        }
    }
    if (!current.text.isEmpty()) {
        runs.push_back(current);
    }
    return runs;
}

QString StripMarkup(const QString& text) {
    QString plain;
    for (const TextRun& run : ParseMarkup(text)) {
        plain += run.text;
    }
    return plain;
}

void DrawMarkupLine(QPainter& painter, const QRect& rect, const std::vector<TextRun>& runs,
                    const QFont& baseFont, const QColor& color, Qt::Alignment alignment) {
    int totalWidth = 0;
    int ascent = 0;
    int descent = 0;
    for (const TextRun& run : runs) {
        const QFontMetrics metrics(RunFont(baseFont, run));
        totalWidth += metrics.horizontalAdvance(run.text);
        ascent = std::max(ascent, metrics.ascent());
        descent = std::max(descent, metrics.descent());
    }
    int x = rect.left();
    if (alignment & Qt::AlignHCenter) {
        // Centring splits the spare width evenly. A 120-pixel line in a rect 100 wide starts 10
        // pixels left of it and is clipped on both sides.
        x = rect.left() + (rect.width() - totalWidth) / 2;
    } else if (alignment & Qt::AlignRight) {
        x = rect.right() + 1 - totalWidth;
    }
    // Vertical centring by default: with height 20, ascent 12 and descent 4, the baseline is top +
    // 2 + 12 = top + 14.
    int baseline = rect.top() + (rect.height() - (ascent + descent)) / 2 + ascent;
    if (alignment & Qt::AlignTop) {
        baseline = rect.top() + ascent;
    } else if (alignment & Qt::AlignBottom) {
        baseline = rect.bottom() + 1 - descent;
    }
    painter.save();
    // The clip is intersected with any clip the painter already has. save and restore undo the
    // clip, pen and font changes.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setPen(color);
    for (const TextRun& run : runs) {
        const QFont font = RunFont(baseFont, run);
        painter.setFont(font);
        painter.drawText(QPoint(x, baseline), run.text);
        x += QFontMetrics(font).horizontalAdvance(run.text);
    }
    painter.restore();
}

}  // namespace orvx
