// orvx-skin-shot writes one screenshot per window, page and language, each at its window's
// default size, and refuses arguments it does not know.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Starts the tool at ORVX_SKIN_SHOT_TOOL and returns its exit code. A run that is still going
// after 60 s is killed, and a crash or a kill returns -1. That keeps both of them apart from 0 and
// 2, the codes the tests expect.
int RunShot(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ORVX_SKIN_SHOT_TOOL), arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TEST(SkinShot, WritesEveryWindowAndPageInBothLanguagesAtItsDefaultSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("shots"));
    // Exit code 0 is checked before any file is read, so a failed run stops here instead of
    // reporting thirteen missing images.
    ASSERT_EQ(RunShot({"--out", out}), 0);
    const struct {
        const char* file;
        QSize size;
    } shots[] = {
        {"loading.png", {115, 55}},
        {"main-home-zh.png", {1000, 700}},
        {"main-settings-zh.png", {1000, 700}},
        {"main-help-zh.png", {1000, 700}},
        {"main-contact-zh.png", {1000, 700}},
        {"main-recording-zh.png", {1000, 700}},
        {"picker-zh.png", {520, 360}},
        {"main-home-en.png", {1000, 700}},
        {"main-settings-en.png", {1000, 700}},
        {"main-help-en.png", {1000, 700}},
        {"main-contact-en.png", {1000, 700}},
        {"main-recording-en.png", {1000, 700}},
        {"picker-en.png", {520, 360}},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        // QImage loads straight from the path. A missing or unreadable file leaves it null, which
        // the next assertion catches before the size is compared.
        const QImage image(QDir(out).filePath(QLatin1String(shot.file)));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), shot.size);
    }
    // The languages differ where the texts do.
    EXPECT_NE(QImage(QDir(out).filePath("main-settings-zh.png")),
              QImage(QDir(out).filePath("main-settings-en.png")));
}

TEST(SkinShot, RefusesUnknownArguments) {
    // Each call passes arguments the tool must refuse. The expected 2 differs from RunShot's -1,
    // so a crash or a timeout cannot count as a refusal.
    EXPECT_EQ(RunShot({"--lang", "fr"}), 2);
    EXPECT_EQ(RunShot({"--size", "big"}), 2);
}

}  // namespace
