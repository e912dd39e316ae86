/*
 * Turns a typed reference length into a number and a stored unit, turns a reference line of that
 * length into units per pixel, and measures and formats later lines in that scale. ParseLength
 * feeds ScaleFromReference, whose Scale feeds MeasuredLength, and FormatLength writes the result.
 * Each failure comes back as a ReferenceProblem inside the result rather than as an exception, and
 * ReferenceProblemText gives its English wording. No state is kept between calls.
 */
#include "gallery/measurement.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace orvx::gallery {

namespace {

// Shorter than this on the picture, a reference line gives no usable scale.
constexpr double kShortestReferencePixels = 0.5;

// Strips spaces, tabs, CR and LF at both ends. An all-blank text gives an empty string, which
// ParseLength reports as NoLength.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The stored unit for what the user typed: the units themselves and their Chinese names.
std::optional<std::string> UnitOf(const std::string& typed) {
    // Matching is exact and case-sensitive, so "MM" or "Cm" finds no unit. A double quote stands
    // for inches. An empty rest after the number also finds nothing and becomes NoUnit.
    static const std::pair<const char*, const char*> kNames[] = {
        {"mm", "mm"},   {"cm", "cm"},   {"m", "m"},  {"in", "in"},   {"\"", "in"},
        {"毫米", "mm"}, {"厘米", "cm"}, {"米", "m"}, {"英寸", "in"},
    };
    for (const auto& [name, unit] : kNames) {
        if (typed == name)
            return std::string(unit);
    }
    return std::nullopt;
}

double Distance(QPointF from, QPointF to) {
    return std::hypot(to.x() - from.x(), to.y() - from.y());
}

}  // namespace

const std::vector<std::string>& MeasureUnits() {
    static const std::vector<std::string> units{"mm", "cm", "m", "in"};
    return units;
}

ParsedLength ParseLength(const std::string& text) {
    ParsedLength result;
    std::string trimmed = Trimmed(text);
    if (trimmed.empty()) {
        result.problem = ReferenceProblem::NoLength;
        return result;
    }
    // from_chars reads only a point as the decimal sign, so "2,5 cm" must become "2.5 cm" first.
    for (char& c : trimmed) {
        if (c == ',')
            c = '.';
    }
    double value = 0;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // from_chars takes no leading blanks and no '+', so "+3 mm" is NotANumber. "inf" and "nan" do
    // parse, and the finiteness check below catches them.
    const auto [rest, error] = std::from_chars(begin, end, value);
    // A magnitude a double cannot hold, such as "1e400" or "1e-400", counts as not a usable
    // positive length rather than as text.
    if (error == std::errc::result_out_of_range) {
        result.problem = ReferenceProblem::NotPositive;
        return result;
    }
    if (error != std::errc() || rest == begin) {
        result.problem = ReferenceProblem::NotANumber;
        return result;
    }
    if (!std::isfinite(value) || value <= 0) {
        result.problem = ReferenceProblem::NotPositive;
        return result;
    }
    // Everything after the number, trimmed, must be a unit on its own: "10 mm" leaves " mm", which
    // gives "mm". "10 mm x" and a bare "10" give NoUnit.
    const std::optional<std::string> unit = UnitOf(Trimmed(std::string(rest, end)));
    if (!unit) {
        result.problem = ReferenceProblem::NoUnit;
        return result;
    }
    result.length = Length{value, *unit};
    return result;
}

ScaleResult ScaleFromReference(QPointF from, QPointF to, const Length& length) {
    ScaleResult result;
    // The length is checked again because a caller can build a Length without going through
    // ParseLength.
    if (!std::isfinite(length.value) || length.value <= 0) {
        result.problem = ReferenceProblem::NotPositive;
        return result;
    }
    const double pixels = Distance(from, to);
    if (!(pixels >= kShortestReferencePixels)) {
        result.problem = ReferenceProblem::NoLine;
        return result;
    }
    result.scale = Scale{length.value / pixels, length.unit};
    return result;
}

// Nothing is checked here: a default Scale (0 units per pixel) measures every line as 0.
double MeasuredLength(const Scale& scale, QPointF from, QPointF to) {
    return Distance(from, to) * scale.unitsPerPixel;
}

std::string FormatLength(double value, const std::string& unit) {
    const double size = std::fabs(value);
    // The thresholds are where rounding would add a digit. 9.996 at two decimals would print
    // "10.00", so it gets one decimal: "10.0". 99.96 gets none: "100". 1.234 prints "1.23".
    const int decimals = size >= 99.95 ? 0 : size >= 9.995 ? 1 : 2;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // snprintf follows LC_NUMERIC; the notes and the report always use a point.
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == ',')
            *c = '.';
    }
    return std::string(text) + " " + unit;
}

// Returns an empty text for None, and for any value outside the listed enumerators.
const char* ReferenceProblemText(ReferenceProblem problem) {
    switch (problem) {
        case ReferenceProblem::None:
            return "";
        case ReferenceProblem::NoLength:
            return "no reference length was entered";
        case ReferenceProblem::NotANumber:
            return "the reference length is not a number";
        case ReferenceProblem::NotPositive:
            return "the reference length must be more than 0";
        case ReferenceProblem::NoUnit:
            return "the reference length needs a unit: mm, cm, m or in";
        case ReferenceProblem::NoLine:
            return "the reference line has no length";
    }
    return "";
}

}  // namespace orvx::gallery
