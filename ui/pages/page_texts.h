// The texts of the help and contact pages in both language variants. The layouts carry the
// same texts; these tables let the contact page set the maker's details from maker_contact.h
// and let tests check every shown text.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/pages/language_texts.h"

namespace orvx {

// One text of a page variant: the visible lines in order. An English sentence that does not
// fit one row is continued on a second label; the first part then ends in a blank.
struct HelpPageText {
    std::u16string_view chinese;
    std::u16string_view english;
    std::u16string_view englishContinued;  // empty when the sentence fits one row
};

// Heading, then per section its title and its bullets, in reading order.
std::span<const HelpPageText> HelpPageTexts();

struct ContactPageTexts {
    std::u16string_view heading;
    std::u16string_view mailPrefix;
    std::u16string_view siteCaption;
    std::u16string_view closingLine;
};
ContactPageTexts ContactPageTextsFor(UiLanguage language);

// The mail label: prefix followed by the maker's support address.
std::u16string ContactMailLabel(UiLanguage language);
// The link button's text: the site host, underlined by the kit's mark-up ("{u}...{/u}").
std::u16string ContactLinkText();
// The link button's userdata: the full address with its scheme.
std::u16string ContactLinkAddress();

}  // namespace orvx
