// Text at the program's boundaries. Inside the program text is wide (UTF-16, std::u16string);
// files, URLs, JSON and paths take narrow text, which on this platform is UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace orvx {

// UTF-16 to UTF-8. An unpaired surrogate becomes U+FFFD; never fails.
std::string WideToAnsi(std::u16string_view text);

// UTF-8 to UTF-16. A malformed or overlong sequence becomes U+FFFD per bad byte; never fails.
std::u16string AnsiToWide(std::string_view text);

// File paths are built in buffers of 260 UTF-16 code units including the terminator: this is
// the longest path the program builds, in code units.
inline constexpr size_t kMaxPathUnits = 259;

// Cuts text to at most kMaxPathUnits code units (a surrogate pair is never split in half).
std::u16string CutToPathLimit(std::u16string text);

}  // namespace orvx
