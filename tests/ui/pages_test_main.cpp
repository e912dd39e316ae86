// The page tests' entry: a widgets application (headless under QT_QPA_PLATFORM=offscreen) and
// a private folder for config.cfg, set before Application reads its folders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "base/folders.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Headless unless told otherwise: ctest also runs this without its entries' environment,
    // to list the tests.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) {
        return 2;
    }
    const QString path = folder.path() + QLatin1Char('/');
    orvx::SetModuleFolderForTesting(
        std::u16string(reinterpret_cast<const char16_t*>(path.utf16()), path.size()));
    return RUN_ALL_TESTS();
}
