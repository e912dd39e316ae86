/*
 * Reads a skin file by joining root and name, returning empty bytes on any failure.
 */
#include "kit/skin.h"

#include <QFile>

namespace orvx {

QByteArray ReadSkinFile(const QString& root, const QString& fileName) {
    if (fileName.isEmpty()) {
        return {};
    }
    QFile file(root + fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

}  // namespace orvx
