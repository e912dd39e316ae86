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
// Reading is strict (no comments; the root must be an object). A member of the wrong type
// ("language" not a 32-bit whole number, a folder or WiFi member not a string, "SaveFilePath" or
// "WifiInfo" not an object, null anywhere) makes the text unparsable, like broken JSON; so does
// an object whose members are all someone else's (another program's JSON). Absent members read
// as empty strings and "language" as 0; "language" reads as 1 (English) for every whole number
// but 0: the interface shows English for any value but 0.
//
// The file is the user's: it is never overwritten with built-in values unless what it held
// was kept first, never replaced when it is read-only or cannot be read, and only ever used
// when it is a regular file owned by the user. A symbolic link is followed: the file it names
// is read and replaced, the link stays; a file named by a link that holds no settings is left
// as it is (not kept aside, never replaced).
// Functions here keep no state; call them from one thread at a time per file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/password_protection.h"
#include "base/settings_values.h"

namespace orvx {

// The file's text for values. When the password cannot be protected (no key), "passwd" is
// written empty: the clear text is never stored.
std::string RenderSettingsText(const SettingsValues& values, PasswordProtector& protector);

// The values in text; nullopt when strict parsing rejects it, its root is not an object or
// jsoncpp gives up on it (nesting too deep, ...), with the reason in *problem when given.
// Never throws.
std::optional<SettingsValues> ParseSettingsText(std::string_view text, PasswordProtector& protector,
                                                std::string* problem = nullptr);

// The file that path names: path itself, or the file its chain of symbolic links ends at
// (relative links resolved against the folder of the link; a link to a missing file gives that
// missing file). A chain of more than 40 links gives the last link reached.
std::string SettingsFileTarget(const std::string& path);

enum class SettingsFileState {
    Missing,     // no file: the built-in values; a save creates it
    Read,        // the values are the file's
    Unparsable,  // the file holds no settings object (or more than 1 MiB): built-in values
    Unreadable,  // the file exists but cannot be read (no read permission, I/O error)
    Refused,     // not a regular file owned by the user (FIFO, device, folder, another user's)
};

struct SettingsFileRead {
    SettingsFileState state = SettingsFileState::Missing;
    SettingsValues values;  // the file's values when Read, else the built-in ones
    std::string problem;    // why the file could not be used; "" when Read or Missing
};

// Reads path (UTF-8), following links. Never blocks on a FIFO and never opens a device.
SettingsFileRead ReadSettingsFile(const std::string& path, const SettingsValues& builtIn,
                                  PasswordProtector& protector);

// ReadSettingsFile(...).values.
SettingsValues LoadSettingsFile(const std::string& path, const SettingsValues& builtIn,
                                PasswordProtector& protector);

// Writes values to the file path names (following links) through a temporary file and a
// rename (safe_file_write.h). false, with the cause in *error when given, if the file was not
// replaced; the old file is then untouched. A file that is read-only, cannot be read, is not a
// regular file or belongs to another user is refused:
// "cannot write <path>: it is read-only; it is left as it is".
bool SaveSettingsFile(const std::string& path, const SettingsValues& values,
                      PasswordProtector& protector, std::string* error);

// Copies the file path names to "<file>.bad", or ".bad.1", ".bad.2", ... when that name is
// taken (never replacing anything), flushed to disk. The copy's path, or "" with the cause in
// *error.
std::string KeepUnparsableSettingsFile(const std::string& path, std::string* error);

struct SettingsAtStart {
    SettingsValues values;  // the values to use
    bool mayWrite = false;  // later saves may replace the file
};

// The start of the program: removes leftover temporary files of an interrupted save, reads
// path and writes the values back so that every start leaves a complete file. A file that
// cannot be parsed is kept aside (KeepUnparsableSettingsFile) before the built-in values are
// written; when it cannot be kept, or cannot be read, or is refused, or is named by a symbolic
// link, nothing is written in this run (mayWrite false). Each event worth telling the user (a file
// kept aside, refused, left as it is, a failed write, a leftover removed) adds one line to *notes.
SettingsAtStart LoadSettingsAtStart(const std::string& path, const SettingsValues& builtIn,
                                    PasswordProtector& protector, std::vector<std::string>* notes);

}  // namespace orvx
