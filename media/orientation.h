// Orientation: how a camera's picture is turned before it is shown, stored or recorded. The
// picture is first rotated clockwise by `degrees`, then mirrored in the rotated picture's own
// axes (horizontally: left and right swap; vertically: top and bottom swap), so "rotate 90,
// mirror h" is what a user sees after turning the picture right and flipping it left to right.
//
//   Orientation o = *ParseRotation("90");          // {90, None}
//   o.mirror = *ParseMirror("h");
//   PictureTurn turn = TurnOf(o);                  // Transpose: one step of libjpeg-turbo's
//
// Every combination is one of the eight turns a square has (PictureTurn), so two orientations
// that turn alike compare equal after Canonical(). Plain values and pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvx {

enum class Mirror { None, Horizontal, Vertical };

struct Orientation {
    int32_t degrees = 0;  // clockwise: 0, 90, 180 or 270
    Mirror mirror = Mirror::None;

    bool IsIdentity() const;
    bool operator==(const Orientation&) const = default;
};

// The eight turns, named as libjpeg-turbo names its lossless transforms: Transpose mirrors
// along the top-left to bottom-right diagonal, Transverse along the other one; Rotate90 is
// clockwise.
enum class PictureTurn {
    None,
    FlipHorizontal,
    FlipVertical,
    Transpose,
    Transverse,
    Rotate90,
    Rotate180,
    Rotate270
};

PictureTurn TurnOf(Orientation orientation);
// True when the turn swaps width and height (a quarter turn, or a diagonal mirror).
bool SwapsSides(PictureTurn turn);

// The same turn with the mirror None or Horizontal ("mirror v" is "rotate 180, mirror h").
Orientation Canonical(Orientation orientation);
// first, then second, as the user sees it: second acts on the picture first has turned.
Orientation Then(Orientation first, Orientation second);

// "90", "180", "270" (and "0"); nullopt for anything else.
std::optional<int32_t> ParseRotation(std::string_view text);
// "h", "v" (and "none"); nullopt for anything else.
std::optional<Mirror> ParseMirror(std::string_view text);
std::string MirrorName(Mirror mirror);  // "none", "h", "v"
// "rotate 90, mirror h", "rotate 180", "mirror v", "upright": for messages and summaries.
std::string Describe(Orientation orientation);

}  // namespace orvx
