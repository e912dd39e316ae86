// Reference measurement: the arithmetic (lengths at angles, units, refused references), the
// measured lines in the notes file next to old and hand-edited ones, and the lengths drawn on
// the marked picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "gallery/annotation.h"
#include "gallery/measurement.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/media/media_test_support.h"

namespace orvx::gallery {
namespace {

using test::TempDir;

// Builds a two-point mark in the second palette colour. The reference length defaults to empty,
// and only reference marks give one.
Mark Line(MarkKind kind, QPointF from, QPointF to, Length reference = {}) {
    Mark mark;
    mark.kind = kind;
    mark.colour = MarkColours()[1];
    mark.points = {from, to};
    mark.reference = std::move(reference);
    return mark;
}

TEST(ReferenceMeasurement, MeasuresLinesAtAnyAngleInTheReferencesUnit) {
    struct Case {
        const char* name;
        QPointF refFrom, refTo;
        Length reference;
        QPointF from, to;
        double expected;
        const char* shown;
    };
    // Traced: 100 pixels for 10 mm is 0.1 mm a pixel, so a 100-pixel line is 10 mm. The diagonal
    // reference (60, 80) is 100 pixels for 2 in, so 25 pixels are 0.50 in. A 3-4-5 reference, 5
    // pixels for 1 mm, makes 1000 pixels 200 mm.
    const std::vector<Case> cases{
        {"across, same length", {0, 0}, {100, 0}, {10, "mm"}, {5, 5}, {105, 5}, 10, "10.0 mm"},
        {"half, upright", {0, 0}, {200, 0}, {50, "mm"}, {10, 10}, {10, 110}, 25, "25.0 mm"},
        {"a 3-4-5 diagonal", {0, 0}, {0, 100}, {1, "cm"}, {0, 0}, {300, 400}, 5, "5.00 cm"},
        {"diagonal reference", {10, 10}, {70, 90}, {2, "in"}, {0, 0}, {0, 25}, 0.5, "0.50 in"},
        {"long in metres", {0, 0}, {10, 0}, {0.1, "m"}, {0, 0}, {1500, 0}, 15, "15.0 m"},
        {"hundreds of mm", {0, 0}, {3, 4}, {1, "mm"}, {0, 0}, {600, 800}, 200, "200 mm"},
        {"backwards", {100, 0}, {0, 0}, {10, "mm"}, {105, 5}, {5, 5}, 10, "10.0 mm"},
    };
    // The expected texts show two decimals under 10, one under 100 and none from 100 on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaleResult scale = ScaleFromReference(c.refFrom, c.refTo, c.reference);
        // ASSERT ends the case before the empty optional could be dereferenced.
        ASSERT_TRUE(scale.scale.has_value());
        EXPECT_EQ(scale.scale->unit, c.reference.unit);
        const double length = MeasuredLength(*scale.scale, c.from, c.to);
        EXPECT_NEAR(length, c.expected, 1e-9);
        EXPECT_EQ(FormatLength(length, scale.scale->unit), c.shown);
        // The reference measures itself at its own length.
        EXPECT_NEAR(MeasuredLength(*scale.scale, c.refFrom, c.refTo), c.reference.value, 1e-9);
    }
}

TEST(ReferenceMeasurement, RefusesAReferenceWithoutLengthWithAClearReason) {
    struct Case {
        const char* name;
        QPointF from, to;
        Length reference;
        ReferenceProblem problem;
    };
    // Half a pixel is the shortest usable reference: 0.2 along both axes is about 0.28 pixels and
    // counts as no line. A NaN length is refused like zero or a negative one.
    const std::vector<Case> cases{
        {"a click, no line", {40, 40}, {40, 40}, {10, "mm"}, ReferenceProblem::NoLine},
        {"under half a pixel", {40, 40}, {40.2, 40.2}, {10, "mm"}, ReferenceProblem::NoLine},
        {"zero length", {0, 0}, {100, 0}, {0, "mm"}, ReferenceProblem::NotPositive},
        {"negative", {0, 0}, {100, 0}, {-4, "mm"}, ReferenceProblem::NotPositive},
        {"not a number", {0, 0}, {100, 0}, {std::nan(""), "mm"}, ReferenceProblem::NotPositive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaleResult scale = ScaleFromReference(c.from, c.to, c.reference);
        EXPECT_FALSE(scale.scale.has_value());
        EXPECT_EQ(scale.problem, c.problem);
    }
    EXPECT_STREQ(ReferenceProblemText(ReferenceProblem::NoLine),
                 "the reference line has no length");
    EXPECT_STREQ(ReferenceProblemText(ReferenceProblem::NotPositive),
                 "the reference length must be more than 0");
}

TEST(ReferenceMeasurement, ReadsTheLengthAsTheUserTypesIt) {
    struct Case {
        const char* typed;
        double value;
        const char* unit;
        ReferenceProblem problem;
    };
    // Parsing trims blanks and takes a comma as the decimal point. A double quote means inches,
    // and the Chinese unit words mean mm and cm. inf, and 1e999, which overflows to infinity, are
    // refused as not positive. A unit other than mm, cm, m and in, a missing unit, or anything
    // after the unit gives NoUnit.
    const std::vector<Case> cases{
        {"10 mm", 10, "mm", ReferenceProblem::None},
        {"  2.5cm ", 2.5, "cm", ReferenceProblem::None},
        {"2,5 cm", 2.5, "cm", ReferenceProblem::None},
        {"1 in", 1, "in", ReferenceProblem::None},
        {"0.75\"", 0.75, "in", ReferenceProblem::None},
        {"3 m", 3, "m", ReferenceProblem::None},
        {"10 毫米", 10, "mm", ReferenceProblem::None},
        {"4厘米", 4, "cm", ReferenceProblem::None},
        {"", 0, "", ReferenceProblem::NoLength},
        {"   ", 0, "", ReferenceProblem::NoLength},
        {"ten mm", 0, "", ReferenceProblem::NotANumber},
        {"mm", 0, "", ReferenceProblem::NotANumber},
        {"0 mm", 0, "", ReferenceProblem::NotPositive},
        {"-5 mm", 0, "", ReferenceProblem::NotPositive},
        {"inf mm", 0, "", ReferenceProblem::NotPositive},
        {"1e999 mm", 0, "", ReferenceProblem::NotPositive},
        {"12", 0, "", ReferenceProblem::NoUnit},
        {"12 feet", 0, "", ReferenceProblem::NoUnit},
        {"12 mm 3", 0, "", ReferenceProblem::NoUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const ParsedLength parsed = ParseLength(c.typed);
        EXPECT_EQ(parsed.problem, c.problem);
        // A length is present exactly when there is no problem.
        ASSERT_EQ(parsed.length.has_value(), c.problem == ReferenceProblem::None);
        if (parsed.length) {
            EXPECT_DOUBLE_EQ(parsed.length->value, c.value);
            EXPECT_EQ(parsed.length->unit, c.unit);
        }
    }
}

// Traced: the first Measure comes before any reference, and the Arrow is not measured, so the six
// marks give four entries. 250 pixels at 0.1 mm a pixel are 25 mm. Then 40 pixels for 2 cm give
// 0.05 cm a pixel, so the 30-40-50 line is 2.5 cm.
TEST(ReferenceMeasurement, EachLineTakesTheScaleOfTheLastReferenceBeforeIt) {
    MarkList marks;
    // A line before any reference has no length; then 10 mm over 100 pixels; then a second
    // reference in centimetres changes the unit of the lines after it.
    marks.Add(Line(MarkKind::Measure, {0, 0}, {50, 0}));
    marks.Add(Line(MarkKind::Reference, {0, 0}, {100, 0}, {10, "mm"}));
    marks.Add(Line(MarkKind::Measure, {0, 0}, {0, 250}));
    marks.Add(Line(MarkKind::Arrow, {0, 0}, {10, 10}));
    marks.Add(Line(MarkKind::Reference, {0, 0}, {0, 40}, {2, "cm"}));
    marks.Add(Line(MarkKind::Measure, {0, 0}, {30, 40}));
    std::vector<Measurement> measured = MeasurementsOf(marks.Marks());
    ASSERT_EQ(measured.size(), 4u);
    EXPECT_TRUE(measured[0].reference);
    EXPECT_EQ(measured[0].length, 10);
    EXPECT_EQ(measured[0].unit, "mm");
    EXPECT_FALSE(measured[1].reference);
    EXPECT_NEAR(measured[1].length, 25, 1e-9);
    EXPECT_EQ(measured[1].unit, "mm");
    EXPECT_TRUE(measured[2].reference);
    EXPECT_EQ(measured[2].unit, "cm");
    EXPECT_NEAR(measured[3].length, 2.5, 1e-9);
    EXPECT_EQ(measured[3].unit, "cm");

    // Undone back to the first reference, the lines measured in centimetres are gone; redone,
    // they come back as they were.
    ASSERT_TRUE(marks.Undo());
    ASSERT_TRUE(marks.Undo());
    measured = MeasurementsOf(marks.Marks());
    ASSERT_EQ(measured.size(), 2u);
    EXPECT_EQ(measured.back().unit, "mm");
    ASSERT_TRUE(marks.Redo());
    ASSERT_TRUE(marks.Redo());
    measured = MeasurementsOf(marks.Marks());
    ASSERT_EQ(measured.size(), 4u);
    EXPECT_NEAR(measured[3].length, 2.5, 1e-9);
    // A reference with no length (hand-made, never from the annotator) gives no scale.
    marks.Add(Line(MarkKind::Reference, {5, 5}, {5, 5}, {10, "mm"}));
    marks.Add(Line(MarkKind::Measure, {0, 0}, {30, 40}));
    EXPECT_EQ(MeasurementsOf(marks.Marks()).size(), 4u);
}

TEST(ReferenceMeasurement, TheNotesListTheMeasurementsAndOldNotesStillRead) {
    TempDir folder;
    const std::string media = test::WriteJpegStill(folder.path(), "a.jpg", 64, 48, 1);
    // Notes as the viewer wrote them before measurements and camera sizes existed.
    test::WriteText(SidecarPathFor(media),
                    R"({"version":1,"note":"old","camera":"Endoscope","future":[1]})");
    SidecarRead read = ReadSidecar(media);
    ASSERT_EQ(read.state, SidecarState::Read) << read.error;
    EXPECT_TRUE(read.data.measurements.empty());
    EXPECT_EQ(read.data.camera, "Endoscope");
    EXPECT_EQ(read.data.cameraWidth, 0);

    Sidecar notes = read.data;
    // A 10 mm reference, a measured line, and a third of an inch written with twelve decimals.
    notes.measurements = {{true, 10, "mm"}, {false, 12.3, "mm"}, {false, 0.333333333333, "in"}};
    notes.cameraWidth = 1280;
    notes.cameraHeight = 720;
    ASSERT_TRUE(WriteSidecar(media, notes).ok);
    read = ReadSidecar(media);
    ASSERT_EQ(read.state, SidecarState::Read) << read.error;
    EXPECT_EQ(read.data.note, "old");
    EXPECT_EQ(read.data.cameraWidth, 1280);
    EXPECT_EQ(read.data.cameraHeight, 720);
    ASSERT_EQ(read.data.measurements.size(), 3u);
    EXPECT_TRUE(read.data.measurements[0].reference);
    EXPECT_FALSE(read.data.measurements[1].reference);
    EXPECT_DOUBLE_EQ(read.data.measurements[1].length, 12.3);
    // The long fraction reads back within 1e-8 of a third.
    EXPECT_NEAR(read.data.measurements[2].length, 1.0 / 3, 1e-8);
    EXPECT_EQ(read.data.measurements[2].unit, "in");
    const std::string text = test::ReadText(SidecarPathFor(media));
    // The camera size is stored as one WxH text.
    EXPECT_NE(text.find("\"cameraResolution\" : \"1280x720\""), std::string::npos) << text;
    EXPECT_NE(text.find("12.3,"), std::string::npos) << text;  // no binary noise
    EXPECT_NE(text.find("\"future\""), std::string::npos);

    // A marked picture saved again without measurements drops them.
    notes = read.data;
    notes.measurements.clear();
    ASSERT_TRUE(WriteSidecar(media, notes).ok);
    // With no measurements, the key is dropped altogether rather than written as an empty list.
    EXPECT_EQ(test::ReadText(SidecarPathFor(media)).find("measurements"), std::string::npos);
}

TEST(ReferenceMeasurement, HandEditedNonsenseReadsAsNoneAndIsKept) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"not a list", R"({"version":1,"measurements":"12 mm","cameraResolution":"big"})"},
        {"a length as text",
         R"({"version":1,"measurements":[{"kind":"line","length":"12","unit":"mm"}]})"},
        {"an unknown unit",
         R"({"version":1,"measurements":[{"kind":"line","length":12,"unit":"furlong"}]})"},
        {"an unknown kind",
         R"({"version":1,"measurements":[{"kind":"area","length":12,"unit":"mm"}]})"},
        {"a zero length", R"({"version":1,"measurements":[{"kind":"reference","length":0,)"
                          R"("unit":"mm"}],"cameraResolution":"0x720"})"},
        {"a resolution with more", R"({"version":1,"cameraResolution":"1280x720x3"})"},
        {"a resolution out of range", R"({"version":1,"cameraResolution":"99999999999x720"})"},
        {"a resolution with blanks", R"({"version":1,"cameraResolution":" 1280x 720"})"},
    };
    // Each case has one bad field. The file must still read as Read, with no measurements and no
    // camera size.
    for (const auto& [name, json] : cases) {
        SCOPED_TRACE(name);
        TempDir folder;
        const std::string media = test::WriteJpegStill(folder.path(), "a.jpg", 64, 48, 1);
        test::WriteText(SidecarPathFor(media), json);
        const SidecarRead read = ReadSidecar(media);
        ASSERT_EQ(read.state, SidecarState::Read) << read.error;
        EXPECT_TRUE(read.data.measurements.empty());
        // Extra parts, a width out of range, blanks inside, or a zero side each leave the whole
        // resolution unread, with both sides 0.
        EXPECT_EQ(read.data.cameraWidth, 0);
        EXPECT_EQ(read.data.cameraHeight, 0);
        // Writing a note keeps what the user wrote there.
        Sidecar notes = read.data;
        notes.note = "new";
        ASSERT_TRUE(WriteSidecar(media, notes).ok);
        const std::string text = test::ReadText(SidecarPathFor(media));
        const std::string original = json;
        // After a rewrite, each key keeps its presence: a key in the hand-edited text is still
        // there, and an absent one is still absent.
        for (const char* key : {"measurements", "cameraResolution"}) {
            EXPECT_EQ(original.find(key) == std::string::npos, text.find(key) == std::string::npos)
                << key << " in " << text;
        }
    }
}

TEST(ReferenceMeasurement, TheMarkedPictureShowsEachLengthAndTheNotesListThem) {
    TempDir folder;
    const std::string original = test::WriteJpegStill(folder.path(), "pipe.jpg", 1280, 720, 2);
    std::string error;
    const QImage picture = DecodeJpegScaled(test::ReadText(original), QSize(), &error);
    ASSERT_FALSE(picture.isNull()) << error;
    // 400 pixels for 20 mm set the scale for the line after it.
    Mark reference = Line(MarkKind::Reference, {700, 120}, {1100, 120}, {20, "mm"});
    reference.text = QStringLiteral("Reference");
    // The reference comes first, so the measured line has a scale.
    const std::vector<Mark> marks{reference, Line(MarkKind::Measure, {700, 250}, {1100, 550})};
    const MarkedSave saved = SaveMarkedPicture(original, picture, marks);
    ASSERT_TRUE(saved.ok) << saved.error;

    const SidecarRead notes = ReadSidecar(original);
    ASSERT_EQ(notes.data.measurements.size(), 2u);
    EXPECT_NEAR(notes.data.measurements[1].length, 25, 1e-6);  // 500 pixels at 0.05 mm
    EXPECT_EQ(notes.data.measurements[1].unit, "mm");

    // Each label sits on a dark band above the middle of its line: the band is darker than the
    // original there, and yellow text is drawn into it. Without a reference nothing is labelled.
    const QImage marked = DecodeJpegScaled(test::ReadText(saved.markedPath), QSize(), &error);
    ASSERT_EQ(marked.size(), picture.size());
    // Looks at a 60 x 32 pixel box from 40 to 8 pixels above the line's middle. It counts as a
    // label when over 100 pixels are more than 40 grey levels darker than the original and over 20
    // are yellowish.
    const auto labelled = [&](const QImage& image, QPointF middle) {
        int dark = 0, yellow = 0;
        for (int y = static_cast<int>(middle.y()) - 40; y < middle.y() - 8; ++y) {
            for (int x = static_cast<int>(middle.x()) - 30; x < middle.x() + 30; ++x) {
                const QRgb pixel = image.pixel(x, y);
                dark += qGray(pixel) + 40 < qGray(picture.pixel(x, y));
                yellow += qRed(pixel) > 180 && qGreen(pixel) > 150 && qBlue(pixel) < 90;
            }
        }
        return dark > 100 && yellow > 20;
    };
    // (900, 120) is the middle of the reference, and (900, 400) the middle of the measured line.
    EXPECT_TRUE(labelled(marked, {900, 120}));
    EXPECT_TRUE(labelled(marked, {900, 400}));
    // Rendered alone, the measured line has no reference, so it has no length to label.
    const QImage unscaled = RenderMarked(picture, {marks[1]});
    EXPECT_FALSE(labelled(unscaled, {900, 400}));
    // The line itself is drawn either way.
    EXPECT_GT(qRed(unscaled.pixel(900, 400)), 180);
}

TEST(ReferenceMeasurement, ALabelLargerThanASmallPictureStartsAtItsEdge) {
    // A 64 x 48 picture is smaller than the label, so the label cannot sit fully above its line.
    QImage tiny(64, 48, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    Mark reference = Line(MarkKind::Reference, {4, 40}, {60, 40}, {10, "mm"});
    reference.text = QStringLiteral("Reference");
    // The measured line's middle is at y 16, so a band starting 40 pixels above it would begin
    // outside the picture.
    const QImage marked =
        RenderMarked(tiny, {reference, Line(MarkKind::Measure, {30, 2}, {30, 30})});
    ASSERT_EQ(marked.size(), tiny.size());
    // The label's dark band from the top-left corner on, and the line's colour on the line.
    EXPECT_LT(qGray(marked.pixel(6, 2)), qGray(tiny.pixel(6, 2)));
    // (20, 40) lies on the reference line.
    EXPECT_GT(qRed(marked.pixel(20, 40)), 180);
}

}  // namespace
}  // namespace orvx::gallery
