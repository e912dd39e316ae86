// orvx-skin-rasterize, the build-time tool that turns the skin's SVG drawings into PNGs: state
// colours reach the drawing, strips turn frame by frame, and bad input stops the build with a
// reason instead of producing a blank image.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// exitCode stays -1 when the tool did not finish, so any expected exit code fails and errors stays
// empty.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

// Runs the tool at the path the build supplies and waits at most 20 seconds; standard error is
// read only after the process has ended.
ToolRun Rasterize(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(ORVX_RASTERIZE_TOOL), arguments);
    if (!process.waitForFinished(20000)) {
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// Input drawings come from the test data directory the build defines.
QString Data(const char* name) {
    return QStringLiteral(ORVX_TEST_DATA_DIR "/") + QLatin1String(name);
}

class Rasterizer : public ::testing::Test {
protected:
    // Outputs go into a temporary directory that each test gets afresh and that is removed with
    // the fixture.
    QString Out(const char* name) const { return dir_.filePath(QLatin1String(name)); }
    QTemporaryDir dir_;
};

TEST_F(Rasterizer, FillsEachPlaceholderWithItsStateColour) {
    // Each --set NAME=colour fills the @NAME@ placeholders of the drawing.
    const ToolRun run = Rasterize({"--in", Data("two_colours.svg"), "--out", Out("a.png"), "--size",
                                   "20x10", "--set", "LEFT=#00ff00", "--set", "RIGHT=#0000ff"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QImage image(Out("a.png"));
    ASSERT_EQ(image.size(), QSize(20, 10));
    EXPECT_TRUE(image.hasAlphaChannel());
    // At 20 pixels wide, x=2 lies in the left half and x=17 in the right.
    EXPECT_EQ(image.pixelColor(2, 5), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(17, 5), QColor(0, 0, 255));
}

TEST_F(Rasterizer, StacksStripFramesTopDownEachTurnedAQuarterFurther) {
    const ToolRun run = Rasterize(
        {"--in", Data("arrow.svg"), "--out", Out("strip.png"), "--size", "10x10", "--frames", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QImage strip(Out("strip.png"));
    // Four 10x10 frames stacked vertically give a 10x40 strip.
    ASSERT_EQ(strip.size(), QSize(10, 40));
    // The block starts top-left and moves clockwise: top-right, bottom-right, bottom-left.
    const QPoint corners[] = {{2, 2}, {7, 2}, {7, 7}, {2, 7}};
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        for (int corner = 0; corner < 4; ++corner) {
            // The sample points sit at the middle of each quadrant of a frame; for frame 2, corner
            // 2 is (7,27), which must be opaque while the other three points of that band are not.
            const QPoint at = corners[corner] + QPoint(0, frame * 10);
            EXPECT_EQ(qAlpha(strip.pixel(at)) > 128, corner == frame) << corner;
        }
    }
}

struct BadCall {
    const char* what;
    QStringList arguments;
    int exitCode;
    const char* message;
};

TEST_F(Rasterizer, RefusesBadCallsWithAReason) {
    // Exit code 1 marks input the tool could not use and 2 a malformed command line; each message
    // only needs to appear somewhere in standard error.
    const BadCall calls[] = {
        {"a placeholder without value",
         {"--in", Data("two_colours.svg"), "--out", Out("b.png"), "--size", "10x10", "--set",
          "LEFT=#000000"},
         1,
         "no value given for @RIGHT@"},
        {"a missing drawing",
         {"--in", Data("missing.svg"), "--out", Out("c.png"), "--size", "10x10"},
         1,
         "cannot read"},
        {"a file that is no SVG",
         {"--in", Data("not_a_drawing.svg"), "--out", Out("d.png"), "--size", "10x10"},
         1,
         "not a valid SVG"},
        {"a size without height",
         {"--in", Data("arrow.svg"), "--out", Out("e.png"), "--size", "10"},
         2,
         "usage"},
        {"a zero frame count",
         {"--in", Data("arrow.svg"), "--out", Out("f.png"), "--size", "10x10", "--frames", "0"},
         2,
         "usage"},
        {"an unknown option", {"--in", Data("arrow.svg"), "--colour", "red"}, 2, "usage"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.what);
        const ToolRun run = Rasterize(call.arguments);
        EXPECT_EQ(run.exitCode, call.exitCode);
        EXPECT_TRUE(run.errors.contains(QLatin1String(call.message))) << run.errors.toStdString();
    }
}

}  // namespace
