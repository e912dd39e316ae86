// Qt's own dialogs (message boxes, the folder dialog) in the viewer's language and look: their
// buttons and labels come from Qt's translations installed on the system (qtbase_zh_CN.qm,
// package qt6-translations-l10n), and message boxes use the skin's dark colours instead of the
// desktop's light grey. UI thread, with the QApplication built.
#pragma once

#include "ui/pages/language_texts.h"

namespace orvx {

// Installs Qt's Chinese translations for Chinese and removes them for English. Returns false
// when Chinese was asked for and no translation file could be loaded (the dialogs then stay in
// English); the first such failure is reported once on standard error.
bool UseSystemDialogLanguage(UiLanguage language);

// Gives QMessageBox and QFileDialog the skin's dark palette (white text on #202020).
void StyleSystemDialogs();

}  // namespace orvx
