// Reference measurement on a still: a line drawn over an object of known length gives the
// picture a scale, and every later line is measured in that scale and unit. A camera's
// perspective makes nearer things larger, so a length holds only for objects in the plane of
// the reference, seen head-on; the annotator and the report say so.
//
// Pure functions; any thread.
#pragma once

#include <QPointF>

#include <optional>
#include <string>
#include <vector>

namespace orvx::gallery {

// The units a reference may be given in, as stored: "mm", "cm", "m", "in".
const std::vector<std::string>& MeasureUnits();

struct Length {
    double value = 0;
    std::string unit;  // one of MeasureUnits()
};

// Why a reference cannot give a scale.
enum class ReferenceProblem {
    None,
    NoLength,     // nothing entered
    NotANumber,   // "ten mm"
    NotPositive,  // 0, -3, "inf"
    NoUnit,       // a number without a unit, or a unit not in MeasureUnits()
    NoLine,       // the reference line has no length on the picture
};

// What the user typed as the reference's length: "10 mm", "2.5cm", "2,5 cm", "1 in",
// "10 毫米". Blanks around are ignored; a decimal comma reads as a point.
struct ParsedLength {
    std::optional<Length> length;
    ReferenceProblem problem = ReferenceProblem::None;
};
ParsedLength ParseLength(const std::string& text);

// Units of length per picture pixel, from a reference line of known length.
struct Scale {
    double unitsPerPixel = 0;
    std::string unit;
};
struct ScaleResult {
    std::optional<Scale> scale;
    ReferenceProblem problem = ReferenceProblem::None;
};
// Refuses a line shorter than half a pixel (NoLine) and a length that is not a positive
// finite number (NotPositive).
ScaleResult ScaleFromReference(QPointF from, QPointF to, const Length& length);

// The length of the line from-to in the scale's unit.
double MeasuredLength(const Scale& scale, QPointF from, QPointF to);

// "12.3 mm": three significant figures (two decimals below 10, none from 100), a point as the
// decimal sign whatever the locale, the unit after a space.
std::string FormatLength(double value, const std::string& unit);

// English, for the command line and logs ("the reference line has no length").
const char* ReferenceProblemText(ReferenceProblem problem);

}  // namespace orvx::gallery
