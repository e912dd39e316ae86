// The texts of the gallery page that are not control attributes (those are rows of the
// language table, language_texts.h): the grid's own words and the page's message boxes, in
// Chinese and English. Pure data; any thread.
#pragma once

#include <string_view>

#include "ui/pages/language_texts.h"

namespace orvx {

struct GalleryTexts {
    std::u16string_view empty;              // no pictures or recordings in the folders
    std::u16string_view status;             // "%1 items, %2 selected"
    std::u16string_view listErrors;         // prefix of folders that could not be listed
    std::u16string_view damagedNote;        // status when the selected item's notes are damaged
    std::u16string_view damagedNotesCount;  // "%1" notes files of listed items are damaged
    std::u16string_view caption;            // message box caption
    std::u16string_view errorCaption;
    std::u16string_view selectFirst;    // an action needs a selected item
    std::u16string_view selectOne;      // an action needs exactly one
    std::u16string_view onlyPictures;   // marking works on pictures only
    std::u16string_view confirmDelete;  // "%1" = count
    std::u16string_view deleteFailed;
    std::u16string_view noteSaved;
    std::u16string_view noteKeptDamaged;  // "%1" = where the damaged notes were kept
    std::u16string_view noteFailed;
    std::u16string_view titleNeeded;
    std::u16string_view saveReportTitle;  // the file chooser's title
    std::u16string_view reportFailed;
    std::u16string_view reportWarnings;  // the report was written, but with these warnings
    std::u16string_view openFailed;
    std::u16string_view reportNotOpened;  // written, but nothing opens PDFs; "%1" = its path
};

const GalleryTexts& GalleryTextsFor(UiLanguage language);

// The annotator window's texts, set when it opens (like the camera picker's).
struct AnnotatorTexts {
    std::u16string_view title;
    std::u16string_view arrow, ellipse, freehand, text;
    std::u16string_view labelPrompt;  // edt_annotate_text's tipvalue
    std::u16string_view undo, redo, save, cancel;
    std::u16string_view cannotOpen;       // followed by the reason
    std::u16string_view replaceMarked;    // a marked version exists already
    std::u16string_view saveFailed;       // followed by the reason
    std::u16string_view noteKeptDamaged;  // "%1" = where the damaged notes were kept
    // Measuring: the tools, the length edit's tipvalue, where a length holds, and why a line
    // was not taken.
    std::u16string_view reference;  // also the word before the reference's length on the picture
    std::u16string_view measure;
    std::u16string_view lengthPrompt;
    std::u16string_view caveat;
    std::u16string_view referenceFirst;     // a measured line before any reference
    std::u16string_view lengthMissing;      // the reference's length was not entered
    std::u16string_view lengthNotANumber;   // "%1" = what was typed
    std::u16string_view lengthNotPositive;  // "%1" = what was typed
    std::u16string_view lengthNoUnit;       // "%1" = what was typed
    std::u16string_view referenceNoLine;    // the reference line has no length
};

const AnnotatorTexts& AnnotatorTextsFor(UiLanguage language);

}  // namespace orvx
