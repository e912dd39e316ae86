// The words of the inspection report in Chinese and English. Pure data; any thread.
#pragma once

#include <string_view>

namespace orvx::gallery {

enum class ReportLanguage { Chinese = 0, English = 1 };

struct ReportTexts {
    std::u16string_view heading;  // title page heading above the user's title
    std::u16string_view place;    // place or customer
    std::u16string_view inspector;
    std::u16string_view createdAt;  // when the report was made
    std::u16string_view timeRange;  // first and last item
    std::u16string_view camera;
    std::u16string_view resolution;
    std::u16string_view itemCount;
    std::u16string_view picture;
    std::u16string_view recording;
    std::u16string_view time;
    std::u16string_view note;
    std::u16string_view file;
    std::u16string_view originalSha256;
    std::u16string_view markedShown;  // says that the marked version is the one shown
    std::u16string_view duration;
    std::u16string_view frames;
    std::u16string_view noPicture;        // in place of a picture that could not be read
    std::u16string_view continued;        // on a page that continues an item's note
    std::u16string_view notRecorded;      // a value the files do not hold
    std::u16string_view pageOf;           // "%1 / %2" style, with %1 the page and %2 the count
    std::u16string_view originalChanged;  // the original no longer matches the marked one's hash
    std::u16string_view reportNumber;
    std::u16string_view company;
    std::u16string_view status;
    std::u16string_view location;
    std::u16string_view statusOk;
    std::u16string_view statusMonitor;
    std::u16string_view statusDefect;
    std::u16string_view statusNone;
    std::u16string_view findings;  // the cover's list of items by status
    std::u16string_view conclusion;
    std::u16string_view recommendations;
    std::u16string_view signature;     // label before the signature line
    std::u16string_view date;          // label before the date line next to it
    std::u16string_view timeZone;      // "all times are in" label
    std::u16string_view contactSheet;  // heading of the numbered thumbnails
    std::u16string_view appendix;      // heading of the digest table
    std::u16string_view appendixNote;  // how to read the digest table
    std::u16string_view markedSha256;  // digest of the marked version
    std::u16string_view timeFromExif;  // where an item's time comes from
    std::u16string_view timeFromName;
    std::u16string_view timeFromFile;
    std::u16string_view timeFromFileMinusDuration;
    std::u16string_view perPage;        // "%1 per page", a choice in the gallery
    std::u16string_view chooseLogo;     // title of the gallery's logo file dialog
    std::u16string_view measurements;   // lengths measured on a marked picture
    std::u16string_view reference;      // the line of known length the others are measured by
    std::u16string_view measureCaveat;  // where such a length holds
};

const ReportTexts& ReportTextsFor(ReportLanguage language);

}  // namespace orvx::gallery
