// Fonts named by the layouts. The layouts name Windows faces ("宋体", "微软雅黑"); fontconfig would
// map them to a Latin face and leave Chinese to an arbitrary fallback, so every skin font names
// the installed CJK family explicitly.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace orvx {

// The installed CJK family every skin font falls back to.
inline constexpr char kCjkFamily[] = "WenQuanYi Micro Hei";

// Families to ask for in place of a layout's face name, best first.
QStringList FamiliesForFace(const QString& face);

// A font of the given face and pixel size (the layouts' sizes are pixel heights).
QFont MakeSkinFont(const QString& face, int pixelSize, bool bold = false, bool underline = false,
                   bool italic = false);

}  // namespace orvx
