// Marks on a still: arrows, ellipses, freehand lines, text labels and measured lines in a few
// strong colours, with undo and redo, drawn at the picture's own resolution and saved as a new
// picture beside the original ("<stem>-marked.jpg"). The original file is never written; its
// SHA-256 goes into the notes file so a report can tell when the original changed after marking.
//
// QPainter on QImage: any one thread at a time (the annotator uses it on the UI thread).
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>

#include <string>
#include <vector>

#include "base/safe_file_write.h"
#include "gallery/measurement.h"
#include "gallery/sidecar.h"

class QPainter;

namespace orvx::gallery {

// Reference: a line over an object of known length, which sets the scale of the Measure lines
// after it (up to the next Reference); each is drawn with its length.
enum class MarkKind { Arrow, Ellipse, Freehand, Text, Reference, Measure };

// The colours offered: red, yellow, green, blue, white.
const std::vector<QColor>& MarkColours();

struct Mark {
    MarkKind kind = MarkKind::Arrow;
    QColor colour = Qt::red;
    // Picture coordinates. Arrow: tail, head. Ellipse: two corners of its box. Freehand: the
    // path. Text: the top-left of the label. Reference, Measure: the two ends.
    std::vector<QPointF> points;
    QString text;      // Text: the label. Reference: the word before its length ("Reference").
    Length reference;  // Reference only: the object's known length
};

// The references and measured lines of marks in order, each Measure in the scale of the last
// Reference before it; a Measure with no usable Reference before it has no length and is left
// out.
std::vector<Measurement> MeasurementsOf(const std::vector<Mark>& marks);

// The marks of one picture with their history. Adding a mark forgets what could be redone.
class MarkList {
public:
    void Add(Mark mark);
    bool Undo();  // false when there is nothing to undo
    bool Redo();
    bool CanUndo() const { return !marks_.empty(); }
    bool CanRedo() const { return !undone_.empty(); }
    const std::vector<Mark>& Marks() const { return marks_; }

private:
    std::vector<Mark> marks_;
    std::vector<Mark> undone_;
};

// Line width and text size for a picture: thick enough to see on a 1080p still and in a
// report, thin enough not to hide what is marked.
double MarkLineWidth(QSize picture);

// Draws marks in picture coordinates onto painter (the caller sets any scaling).
void PaintMarks(QPainter& painter, const std::vector<Mark>& marks, QSize picture);

// The picture with its marks burnt in.
QImage RenderMarked(const QImage& original, const std::vector<Mark>& marks);

struct MarkedSave {
    bool ok = false;
    std::string error;           // "cannot write <path>: <cause>", or the notes file's error
    std::string markedPath;      // "<stem>-marked.jpg" beside the original
    std::string originalSha256;  // of the original file as it is on disk
    std::string keptDamaged;     // a damaged notes file moved aside before writing, if any
};

// Hashes the original, renders the marks onto `original` (the decoded original), writes the
// marked JPEG through a temporary file and a rename, then records its name, the digest and the
// measurements (MeasurementsOf) in the original's notes file (its note kept). A failure leaves no
// half file and the previous marked picture, if any, as it was.
MarkedSave SaveMarkedPicture(const std::string& originalPath, const QImage& original,
                             const std::vector<Mark>& marks,
                             const FileWriteCalls& calls = SystemFileWriteCalls());

}  // namespace orvx::gallery
