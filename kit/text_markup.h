// The kit's small text mark-up (`showhtml`): "{u}" ... "{/u}" underlines, "{b}" ... "{/b}"
// makes bold, "{i}" ... "{/i}" italic. Unknown or unbalanced tags are shown as plain text.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

class QPainter;

namespace orvx {

struct TextRun {
    QString text;
    bool underline = false;
    bool bold = false;
    bool italic = false;
};

std::vector<TextRun> ParseMarkup(const QString& text);
// The text without its tags.
QString StripMarkup(const QString& text);

// Draws the runs on one line inside `rect`, aligned by `alignment`.
void DrawMarkupLine(QPainter& painter, const QRect& rect, const std::vector<TextRun>& runs,
                    const QFont& baseFont, const QColor& color, Qt::Alignment alignment);

}  // namespace orvx
