// Where the skin lives and how its files are read: the layouts and images are compiled into the
// executable as Qt resources under one prefix, so the program needs no files beside it.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvx {

// Resource prefix of the skin ("WinMainDlg.xml" is read from ":/skin/WinMainDlg.xml"). Tests
// may point a paint manager at a folder instead (PaintManager::SetSkinRoot).
inline constexpr char kSkinRoot[] = ":/skin/";

// Reads one skin file (root + name). Returns an empty array when the file is missing or empty.
// Any thread.
QByteArray ReadSkinFile(const QString& root, const QString& fileName);

}  // namespace orvx
