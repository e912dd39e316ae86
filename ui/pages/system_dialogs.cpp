/*
 * Switches Qt's built-in dialog texts between Chinese and English by installing or removing one
 * shared translator, and gives message boxes and file dialogs a dark palette.
 * UseSystemDialogLanguage may be called at every language change, since each call with an
 * application removes the previous translation before loading a new one.
 */
#include "ui/pages/system_dialogs.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QTranslator>
#include <cstdio>

namespace orvx {

namespace {

// Created once, on first use, as a child of the application object; later calls return the same
// object, which is what lets removeTranslator undo an earlier install.
QTranslator* InstalledTranslator() {
    static QTranslator* translator = nullptr;
    if (translator == nullptr) {
        translator = new QTranslator(QCoreApplication::instance());
    }
    return translator;
}

}  // namespace

bool UseSystemDialogLanguage(UiLanguage language) {
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    QTranslator* translator = InstalledTranslator();
    // Removed first so that a switch to English drops the Chinese texts and a repeated Chinese
    // call does not install the translator twice.
    QCoreApplication::removeTranslator(translator);
    if (language != UiLanguage::Chinese) {
        return true;
    }
    // qtbase_zh_CN.qm holds QPlatformTheme's button texts and the dialogs' strings.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Looks for qtbase_zh_CN.qm, and the shorter locale-derived names Qt tries after it, in Qt's
    // translations folder.
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            std::fprintf(stderr,
                         "orvx: Qt's Chinese translations are missing from %s (install "
                         "qt6-translations-l10n); Qt's dialogs stay in English\n",
                         qPrintable(folder));
        }
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

void StyleSystemDialogs() {
    QPalette dark;
    const QColor window(0x20, 0x20, 0x20);
    const QColor text(0xff, 0xff, 0xff);
    const QColor button(0x3a, 0x3a, 0x3a);
    const QColor base(0x2a, 0x2a, 0x2a);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, button);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, text);
    dark.setColor(QPalette::Highlight, QColor(0x70, 0x70, 0x70));
    dark.setColor(QPalette::HighlightedText, text);
    dark.setColor(QPalette::ToolTipBase, window);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xa7, 0xa6, 0xaa));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0xa7, 0xa6, 0xaa));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xa7, 0xa6, 0xaa));
    // Set per class name, so only message boxes and file dialogs take the dark colours; other
    // widgets keep the desktop palette.
    QApplication::setPalette(dark, "QMessageBox");
    QApplication::setPalette(dark, "QFileDialog");
}

}  // namespace orvx
