#include "skin/skin_resource.h"

#include <QFile>
#include <QString>

#include <mutex>

// Q_INIT_RESOURCE must name the resource outside any namespace.
static void RegisterSkinResources() {
    Q_INIT_RESOURCE(orvx_skin_layouts);
    Q_INIT_RESOURCE(orvx_skin_images);
}

namespace orvx {

namespace {

bool SkinIsReadable() {
    return QFile::exists(QString::fromLatin1(kSkinResourcePrefix) +
                         QString::fromLatin1(kSkinLayoutFiles[0]));
}

}  // namespace

bool InitSkinResources() {
    // Registering the same data twice would list every file twice, so only when missing.
    static std::mutex registration;
    std::lock_guard lock(registration);
    if (!SkinIsReadable()) {
        RegisterSkinResources();
    }
    return SkinIsReadable();
}

}  // namespace orvx
