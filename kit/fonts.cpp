#include "kit/fonts.h"

namespace orvx {

QStringList FamiliesForFace(const QString& face) {
    // The Windows faces of the layouts have no counterpart here; asking for them would give a
    // Latin face with random CJK fallback, so they map straight to the CJK family.
    static const QStringList windowsFaces = {
        QStringLiteral("宋体"),    QStringLiteral("新宋体"),   QStringLiteral("SimSun"),
        QStringLiteral("NSimSun"), QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("黑体"),    QStringLiteral("SimHei"),
    };
    if (face.isEmpty() || windowsFaces.contains(face, Qt::CaseInsensitive)) {
        return {QString::fromLatin1(kCjkFamily)};
    }
    return {face, QString::fromLatin1(kCjkFamily)};
}

QFont MakeSkinFont(const QString& face, int pixelSize, bool bold, bool underline, bool italic) {
    QFont font;
    font.setFamilies(FamiliesForFace(face));
    font.setPixelSize(pixelSize > 0 ? pixelSize : 12);
    font.setBold(bold);
    font.setUnderline(underline);
    font.setItalic(italic);
    return font;
}

}  // namespace orvx
