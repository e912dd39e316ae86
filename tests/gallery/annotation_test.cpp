// Marks on a still, saved beside the original: pixels of the marked picture, the original left
// byte for byte, the notes file, undo and redo, and a full disk.
#include <gtest/gtest.h>

#include <filesystem>

#include "gallery/annotation.h"
#include "gallery/sha256.h"
#include "gallery/sidecar.h"
#include "gallery/thumbnail.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/media/media_test_support.h"

namespace orvx::gallery {
namespace {

using test::TempDir;

// Builds a Mark from its parts. The text defaults to empty, so only Text marks need to pass it,
// and the points vector is moved in rather than copied.
Mark MakeMark(MarkKind kind, QColor colour, std::vector<QPointF> points, QString text = {}) {
    Mark mark;
    mark.kind = kind;
    mark.colour = colour;
    mark.points = std::move(points);
    mark.text = std::move(text);
    return mark;
}

// Passes when the red, green and blue channels each differ from the colour by less than the
// tolerance; alpha is not compared. With the default of 60, a red of 255 read back as 210 still
// passes (difference 45), which leaves room for JPEG loss along drawn strokes.
bool Near(QRgb pixel, QColor colour, int tolerance = 60) {
    return std::abs(qRed(pixel) - colour.red()) < tolerance &&
           std::abs(qGreen(pixel) - colour.green()) < tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) < tolerance;
}

TEST(MarkList, UndoesAndRedoesAndForgetsRedoOnANewMark) {
    MarkList list;
    // Undo on a list that has never had a mark reports false.
    EXPECT_FALSE(list.Undo());
    list.Add(MakeMark(MarkKind::Arrow, Qt::red, {{0, 0}, {10, 10}}));
    list.Add(MakeMark(MarkKind::Ellipse, Qt::blue, {{0, 0}, {10, 10}}));
    // Undoing the ellipse leaves the arrow alone and puts the ellipse on the redo side.
    EXPECT_TRUE(list.Undo());
    ASSERT_EQ(list.Marks().size(), 1u);
    EXPECT_TRUE(list.CanRedo());
    EXPECT_TRUE(list.Redo());
    EXPECT_EQ(list.Marks().back().kind, MarkKind::Ellipse);
    // The only undone mark has been redone, so a second redo has nothing to take.
    EXPECT_FALSE(list.Redo());
    EXPECT_TRUE(list.Undo());
    // Only the arrow remains at this point, so adding the freehand mark gives two marks and must
    // drop the ellipse that was waiting to be redone.
    list.Add(MakeMark(MarkKind::Freehand, Qt::green, {{0, 0}, {5, 5}, {9, 2}}));
    EXPECT_FALSE(list.CanRedo());
    EXPECT_EQ(list.Marks().size(), 2u);
}

TEST(MarkedPicture, IsSavedBesideTheUntouchedOriginalWithItsDigestInTheNotes) {
    TempDir folder;
    const std::string original = test::WriteJpegStill(folder.path(), "still.jpg", 1280, 720, 3);
    Sidecar notes;
    notes.note = "keep me";
    // The notes are written before marking, so the save has to merge its fields into an existing
    // notes file; the check on "keep me" below proves the note survived.
    ASSERT_TRUE(WriteSidecar(original, notes).ok);
    // The original's bytes are kept both for the byte-for-byte check and as the input of the
    // expected digest.
    const std::string before = test::ReadText(original);
    std::string error;
    // An empty QSize asks for the picture at full size, so the mark coordinates below are in the
    // original's pixels.
    const QImage picture = DecodeJpegScaled(before, QSize(), &error);
    ASSERT_FALSE(picture.isNull()) << error;

    // The colours come from the palette, so the pixel checks compare against the very values the
    // drawing used.
    const QColor red = MarkColours()[0], yellow = MarkColours()[1];
    const std::vector<Mark> marks{
        MakeMark(MarkKind::Arrow, red, {{100, 600}, {600, 600}}),
        MakeMark(MarkKind::Ellipse, yellow, {{800, 100}, {1200, 500}}),
        MakeMark(MarkKind::Freehand, MarkColours()[2], {{100, 100}, {150, 120}, {200, 100}}),
        MakeMark(MarkKind::Text, Qt::white, {{700, 620}}, QStringLiteral("裂纹 crack")),
    };
    const MarkedSave saved = SaveMarkedPicture(original, picture, marks);
    ASSERT_TRUE(saved.ok) << saved.error;
    // The marked copy sits in the same folder as the original, with "-marked" added to its stem.
    EXPECT_EQ(saved.markedPath, folder.File("still-marked.jpg"));
    EXPECT_EQ(test::ReadText(original), before);
    // The digest is of the original's bytes as they were before the save, which ties the marked
    // picture to exactly that original.
    EXPECT_EQ(saved.originalSha256, Sha256Hex(before));

    const QImage marked = DecodeJpegScaled(test::ReadText(saved.markedPath), QSize(), &error);
    ASSERT_EQ(marked.size(), picture.size());
    // (350,600) lies on the arrow's shaft, which runs from x 100 to x 600 along y 600.
    EXPECT_TRUE(Near(marked.pixel(350, 600), red)) << std::hex << marked.pixel(350, 600);
    // The ellipse is bounded by (800,100) and (1200,500), so its centre is (1000,300). That puts
    // (1000,100) at its top and (800,300) at its left edge, and both points land on the outline.
    EXPECT_TRUE(Near(marked.pixel(1000, 100), yellow)) << std::hex << marked.pixel(1000, 100);
    EXPECT_TRUE(Near(marked.pixel(800, 300), yellow)) << std::hex << marked.pixel(800, 300);
    // Away from every mark the picture is the original's (within JPEG's loss).
    EXPECT_TRUE(Near(marked.pixel(400, 300), QColor(picture.pixel(400, 300)), 24));

    // The notes are looked up through the original's path, not through the marked file's path.
    const SidecarRead read = ReadSidecar(original);
    ASSERT_EQ(read.state, SidecarState::Read);
    EXPECT_EQ(read.data.note, "keep me");
    EXPECT_EQ(read.data.markedFile, "still-marked.jpg");
    EXPECT_EQ(read.data.originalSha256, Sha256Hex(before));
}

TEST(MarkedPicture, AFullDiskIsAClearErrorAndLeavesNoHalfFile) {
    TempDir folder;
    const std::string original = test::WriteJpegStill(folder.path(), "still.jpg", 320, 240, 3);
    const std::string before = test::ReadText(original);
    std::string error;
    const QImage picture = DecodeJpegScaled(before, QSize(), &error);
    // Only the write call is replaced, so opening and renaming stay real and just the data write
    // fails.
    FileWriteCalls calls = SystemFileWriteCalls();
    calls.write = test::FullDiskWrite;
    const MarkedSave saved = SaveMarkedPicture(
        original, picture, {MakeMark(MarkKind::Arrow, Qt::red, {{1, 1}, {50, 50}})}, calls);
    EXPECT_FALSE(saved.ok);
    // The message names the marked file that was being written, followed by the system's error
    // text.
    EXPECT_EQ(saved.error,
              "cannot write " + folder.File("still-marked.jpg") + ": No space left on device");
    EXPECT_EQ(test::ReadText(original), before);
    // Only the original is left in the folder: neither a marked file nor a temporary file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
}  // namespace orvx::gallery
