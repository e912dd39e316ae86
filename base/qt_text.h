// Handing the program's text to Qt: wide text (UTF-16, as the program keeps it) and UTF-8
// (paths and messages from the system). Header only, for the folders that already use Qt; any
// thread.
#pragma once

#include <QString>
#include <string_view>

namespace orvx {

inline QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline QString ToQString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace orvx
