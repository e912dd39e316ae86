/*
 * Treats each orientation as a 2x2 signed permutation matrix acting on picture coordinates.
 * Combining two orientations multiplies their matrices, and reducing one matches the product
 * against the eight canonical orientations, whose mirror is None or Horizontal. TurnOf names a
 * canonical orientation as one of libjpeg-turbo's transforms. The rest reads and writes
 * orientations as the short words used in messages.
 */
#include "media/orientation.h"

#include <array>

namespace orvx {

namespace {

// A turn as the 2x2 integer matrix it applies to picture coordinates (x to the right, y down):
// {a, b, c, d} maps (x, y) to (a x + b y, c x + d y).
using Matrix = std::array<int, 4>;

// The product applies right first and left second.
Matrix Multiply(const Matrix& left, const Matrix& right) {
    return {left[0] * right[0] + left[1] * right[2], left[0] * right[1] + left[1] * right[3],
            left[2] * right[0] + left[3] * right[2], left[2] * right[1] + left[3] * right[3]};
}

Matrix RotationMatrix(int32_t degrees) {
    // Brings any multiple of 90 into 0..359: -90 becomes 270 and 450 becomes 90. Any angle that is
    // not a multiple of 90 falls to the identity.
    switch (((degrees % 360) + 360) % 360) {
        case 90:
            return {0, -1, 1, 0};  // right becomes down: clockwise on screen
        case 180:
            return {-1, 0, 0, -1};
        case 270:
            return {0, 1, -1, 0};
        default:
            return {1, 0, 0, 1};
    }
}

Matrix MirrorMatrix(Mirror mirror) {
    switch (mirror) {
        case Mirror::Horizontal:
            return {-1, 0, 0, 1};
        case Mirror::Vertical:
            return {1, 0, 0, -1};
        default:
            return {1, 0, 0, 1};
    }
}

// The picture is rotated first, then mirrored.
Matrix MatrixOf(Orientation orientation) {
    // The mirror acts after the rotation, so its matrix stands on the left.
    return Multiply(MirrorMatrix(orientation.mirror), RotationMatrix(orientation.degrees));
}

// Eight distinct matrices, which are all eight 2x2 signed permutations. A vertical mirror is
// missing because it equals rotate 180 followed by mirror h.
constexpr std::array<Orientation, 8> kCanonical = {{{0, Mirror::None},
                                                    {90, Mirror::None},
                                                    {180, Mirror::None},
                                                    {270, Mirror::None},
                                                    {0, Mirror::Horizontal},
                                                    {90, Mirror::Horizontal},
                                                    {180, Mirror::Horizontal},
                                                    {270, Mirror::Horizontal}}};

// Every matrix built from RotationMatrix, MirrorMatrix and Multiply is a signed permutation, so
// one of the eight always matches and the {} fallback is not reached.
Orientation FromMatrix(const Matrix& matrix) {
    for (const Orientation& candidate : kCanonical) {
        if (MatrixOf(candidate) == matrix)
            return candidate;
    }
    return {};
}

}  // namespace

// True for {0, None} and also for {360, None}, because degrees are normalised before the matrix is
// built.
bool Orientation::IsIdentity() const {
    return TurnOf(*this) == PictureTurn::None;
}

PictureTurn TurnOf(Orientation orientation) {
    const Orientation canonical = Canonical(orientation);
    const bool mirrored = canonical.mirror == Mirror::Horizontal;
    switch (canonical.degrees) {
        case 90:  // right, then left to right: (x, y) -> (y, x)
            return mirrored ? PictureTurn::Transpose : PictureTurn::Rotate90;
        case 180:
            // Rotating 180 maps (x, y) to (-x, -y), and mirror h then gives (x, -y): a vertical
            // flip.
            return mirrored ? PictureTurn::FlipVertical : PictureTurn::Rotate180;
        case 270:
            return mirrored ? PictureTurn::Transverse : PictureTurn::Rotate270;
        default:
            return mirrored ? PictureTurn::FlipHorizontal : PictureTurn::None;
    }
}

bool SwapsSides(PictureTurn turn) {
    return turn == PictureTurn::Transpose || turn == PictureTurn::Transverse ||
           turn == PictureTurn::Rotate90 || turn == PictureTurn::Rotate270;
}

Orientation Canonical(Orientation orientation) {
    return FromMatrix(MatrixOf(orientation));
}

// second acts on what first produced, so its matrix is on the left. Example: {90, None} then {90,
// None} gives {180, None}.
Orientation Then(Orientation first, Orientation second) {
    return FromMatrix(Multiply(MatrixOf(second), MatrixOf(first)));
}

std::optional<int32_t> ParseRotation(std::string_view text) {
    // Only the exact strings match, so "360", "-90" and " 90" give nullopt.
    for (int32_t degrees : {0, 90, 180, 270}) {
        if (text == std::to_string(degrees))
            return degrees;
    }
    return std::nullopt;
}

std::optional<Mirror> ParseMirror(std::string_view text) {
    if (text == "h")
        return Mirror::Horizontal;
    if (text == "v")
        return Mirror::Vertical;
    if (text == "none")
        return Mirror::None;
    return std::nullopt;
}

std::string MirrorName(Mirror mirror) {
    switch (mirror) {
        case Mirror::Horizontal:
            return "h";
        case Mirror::Vertical:
            return "v";
        default:
            return "none";
    }
}

std::string Describe(Orientation orientation) {
    std::string text;
    // Normalises the angle but does not canonicalise, so {-90, Vertical} reads "rotate 270, mirror
    // v".
    if (orientation.degrees % 360 != 0)
        text = "rotate " + std::to_string(((orientation.degrees % 360) + 360) % 360);
    if (orientation.mirror != Mirror::None)
        text += (text.empty() ? "mirror " : ", mirror ") + MirrorName(orientation.mirror);
    return text.empty() ? "upright" : text;
}

}  // namespace orvx
