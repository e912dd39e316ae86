// The language of a preview: the layouts carry the Chinese texts; "en" puts the English ones on
// the picker and selects the English variants of the help and contact pages.
#pragma once

#include <QString>

namespace orvx {

class PaintManager;

// `language` is "zh" or "en"; anything else leaves the layouts' own texts.
void ApplyPreviewLanguage(PaintManager& manager, const QString& language);

}  // namespace orvx
