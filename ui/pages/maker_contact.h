// The maker's contact details shown on the contact page. The project has no maker of its own,
// so these are reserved example names (RFC 2606 domains); a distributor replaces them here and
// nowhere else.
#pragma once

#include <string_view>

namespace orvx {

inline constexpr std::u16string_view kMakerName = u"ORVX Project";
inline constexpr std::u16string_view kMakerSupportMail = u"support@example.com";
// Shown, underlined, as the link text.
inline constexpr std::u16string_view kMakerSiteHost = u"www.example.org";
// Opened by the link; the scheme is part of it.
inline constexpr std::u16string_view kMakerSiteUrl = u"https://www.example.org/";

}  // namespace orvx
