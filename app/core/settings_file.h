// config.cfg: the settings file.
//
// One JSON object, written exactly as jsoncpp's StyledWriter lays it out (members in byte order
// of their keys, three spaces of indent per level, " : " between key and value, LF line ends,
// a final LF), except that characters beyond ASCII are stored as their UTF-8 bytes rather than
// as \u escapes:
//
//   {
//      "SaveFilePath" : {
//         "picture" : "/opt/orvx/picture/",
//         "video" : "/opt/orvx/video/"
//      },
//      "WifiInfo" : {
//         "name" : "",
//         "passwd" : ""
//      },
//      "language" : 0
//   }
//
// "passwd" holds the WiFi password in protected form (password_protection.h).
// Reading is strict (no comments; the root must be an object). Members of a wrong type read
// like absent ones: "language" 0, strings empty. A "language" that is an integer other than
// 0 or 1 also reads as 0, so the interface never meets a language it has no texts for.
// Functions here keep no state; call them from one thread at a time per file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/password_protection.h"
#include "app/core/settings_values.h"

namespace orvx {

// The file's text for values. When the password cannot be protected (no key), "passwd" is
// written empty: the clear text is never stored.
std::string RenderSettingsText(const SettingsValues& values, PasswordProtector& protector);

// The values in text; nullopt when strict parsing rejects it or its root is not an object.
std::optional<SettingsValues> ParseSettingsText(std::string_view text,
                                                PasswordProtector& protector);

// Reads path (UTF-8). A missing, unreadable or rejected file gives builtIn unchanged.
SettingsValues LoadSettingsFile(const std::string& path, const SettingsValues& builtIn,
                                PasswordProtector& protector);

// Writes values to path through a temporary file and a rename (safe_file_write.h). false, with
// the cause in *error when given, if the file could not be replaced; the old file is then
// untouched.
bool SaveSettingsFile(const std::string& path, const SettingsValues& values,
                      PasswordProtector& protector, std::string* error);

}  // namespace orvx
