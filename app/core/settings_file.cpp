#include "app/core/settings_file.h"

#include <fcntl.h>
#include <json/json.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "base/own_file.h"
#include "base/safe_file_write.h"
#include "base/text.h"
#include "base/write_all.h"

namespace orvx {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at text[at], or -1.
int EscapedUnit(std::string_view text, size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return -1;
    int unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// jsoncpp 1.9 writes every character beyond ASCII as a \u escape (a pair for characters beyond
// the BMP). The file stores them as UTF-8 bytes, so such escapes are turned back into the
// characters; escapes of control characters and every other escape stay as written.
std::string StoreNonAsciiAsUtf8(std::string_view styled) {
    std::string out;
    out.reserve(styled.size());
    for (size_t i = 0; i < styled.size();) {
        if (styled[i] != '\\') {
            out.push_back(styled[i++]);
            continue;
        }
        const int unit = EscapedUnit(styled, i);
        if (unit < 0x80) {  // another escape, or a control character: keep both characters
            out.append(styled.substr(i, 2));
            i += 2;
            continue;
        }
        std::u16string character(1, static_cast<char16_t>(unit));
        size_t length = 6;
        const int low = EscapedUnit(styled, i + 6);
        if (unit >= 0xD800 && unit <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF) {
            character.push_back(static_cast<char16_t>(low));
            length = 12;
        }
        out += WideToAnsi(character);
        i += length;
    }
    return out;
}

// jsoncpp's strict reader rejects a comment before the root but lets one pass after a member's
// value. The file admits no comments at all: a '/' outside a string can only start one.
bool HasComment(std::string_view text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '/') {
            return true;
        }
    }
    return false;
}

std::u16string StringMember(const Json::Value& object, const char* name) {
    if (!object.isObject())
        return {};
    const Json::Value& member = object[name];
    return member.isString() ? AnsiToWide(member.asString()) : std::u16string();
}

// The interface shows English for every value but 0, so that is what any other stored number
// means; only an absent member reads as 0. Called once the types are checked.
int32_t LanguageMember(const Json::Value& root) {
    const Json::Value& member = root["language"];
    if (member.isNull())
        return 0;
    return member.asInt() == 0 ? 0 : 1;
}

const char* TypeName(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue:
            return "null";
        case Json::intValue:
        case Json::uintValue:
        case Json::realValue:
            return "a number";
        case Json::stringValue:
            return "a string";
        case Json::booleanValue:
            return "true or false";
        case Json::arrayValue:
            return "an array";
        case Json::objectValue:
            return "an object";
    }
    return "something else";
}

// Why a member that is present holds the wrong type ("\"language\" holds a string, not a
// 32-bit whole number"); "" when every member present has its type. Absent members are fine: they
// read as 0 or empty. A file whose values cannot be read as they were meant is no settings
// file of ours, like one that does not parse.
// Why an object that names members, none of them ours, is someone else's file (another
// program's JSON that config.cfg was linked to, or copied over it); "" when it holds a member
// of ours or none at all. Replacing it with the built-in values would lose it without a word.
std::string OnlyForeignMembers(const Json::Value& root) {
    const std::vector<std::string> names = root.getMemberNames();
    for (const std::string& name : names) {
        if (name == "language" || name == "SaveFilePath" || name == "WifiInfo")
            return {};
    }
    return names.empty()
               ? std::string()
               : "it holds none of the settings' members (\"" + names.front() + "\", ...)";
}

// "name" in double quotes, built by appending: GCC 12 at -O3 takes "\"" + std::string(...) for
// an overlapping copy.
std::string Quoted(std::string_view name) {
    std::string quoted(1, '"');
    quoted.append(name).push_back('"');
    return quoted;
}

std::string WrongTypedMember(const Json::Value& root) {
    if (root.isMember("language") && !root["language"].isInt())
        return std::string("\"language\" holds ") + TypeName(root["language"]) +
               ", not a 32-bit whole number";
    const struct {
        const char* object;
        const char* members[2];
    } groups[] = {{"SaveFilePath", {"picture", "video"}}, {"WifiInfo", {"name", "passwd"}}};
    for (const auto& group : groups) {
        if (!root.isMember(group.object))
            continue;
        const Json::Value& object = root[group.object];
        if (!object.isObject())
            return Quoted(group.object) + " holds " + TypeName(object) + ", not an object";
        for (const char* name : group.members) {
            if (object.isMember(name) && !object[name].isString())
                return Quoted(group.object) + "/" + Quoted(name) + " holds " +
                       TypeName(object[name]) + ", not a string";
        }
    }
    return {};
}

constexpr size_t kMaxSettingsBytes = 1 << 20;

// Reads all of fd; false with *problem on a read error or when it holds more than
// kMaxSettingsBytes (*tooLarge set).
bool ReadAll(int fd, std::string* text, std::string* problem, bool* tooLarge) {
    char block[8192];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *problem = std::strerror(errno);
            return false;
        }
        if (got == 0)
            return true;
        text->append(block, static_cast<size_t>(got));
        if (text->size() > kMaxSettingsBytes) {
            *tooLarge = true;
            *problem = "larger than 1 MiB";
            return false;
        }
    }
}

// Copies source into the new file destination; false with errno set.
bool CopyInto(int source, int destination) {
    char block[65536];
    for (;;) {
        const ssize_t got = read(source, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return fsync(destination) == 0;
        if (!WriteAll(destination, block, static_cast<size_t>(got)))
            return false;
    }
}

// Why the existing file at target must not be replaced; "" when it may be (or is missing).
// The owner's permission bits decide, not access(): they say what the user meant for the
// file, and root would pass access() for every file.
std::string WhyNotReplaceable(const std::string& target) {
    struct stat info {};
    if (lstat(target.c_str(), &info) != 0)
        return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
    if (std::string why = WhyNotOwnRegularFile(info); !why.empty())
        return why;
    if ((info.st_mode & S_IRUSR) == 0)
        return "it cannot be read";
    if ((info.st_mode & S_IWUSR) == 0)
        return "it is read-only";
    return {};
}

// jsoncpp's first complaint as "line L, column C: message".
std::string FirstParseError(std::string_view text, ptrdiff_t offset, const std::string& message) {
    int line = 1, column = 1;
    for (ptrdiff_t i = 0; i < offset && i < static_cast<ptrdiff_t>(text.size()); ++i) {
        if (text[static_cast<size_t>(i)] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + message;
}

}  // namespace

std::string RenderSettingsText(const SettingsValues& values, PasswordProtector& protector) {
    const std::optional<std::string> password = protector.Protect(WideToAnsi(values.wifiPassword));
    Json::Value root(Json::objectValue);
    root["language"] = values.language;
    root["SaveFilePath"]["picture"] = WideToAnsi(values.pictureFolder);
    root["SaveFilePath"]["video"] = WideToAnsi(values.videoFolder);
    root["WifiInfo"]["name"] = WideToAnsi(values.wifiName);
    root["WifiInfo"]["passwd"] = password.value_or(std::string());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    const std::string styled = writer.write(root);
#pragma GCC diagnostic pop
    return StoreNonAsciiAsUtf8(styled);
}

std::optional<SettingsValues> ParseSettingsText(std::string_view text, PasswordProtector& protector,
                                                std::string* problem) {
    std::string reason;
    // jsoncpp throws for input it gives up on (a nesting deeper than its stack limit) and for
    // a typed access that does not fit; nothing in a settings file may end the program.
    try {
        Json::Value root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::Reader reader(Json::Features::strictMode());
        const bool parsed = reader.parse(text.data(), text.data() + text.size(), root, false);
        if (!parsed) {
            const auto errors = reader.getStructuredErrors();
            reason = errors.empty() ? std::string("not JSON")
                                    : FirstParseError(text, errors.front().offset_start,
                                                      errors.front().message);
        }
#pragma GCC diagnostic pop
        // Strict mode also admits an array root, which holds none of the members.
        if (parsed && !root.isObject())
            reason = "the root is not an object";
        if (reason.empty() && HasComment(text))
            reason = "it holds a comment";
        const Json::Value& document = root;  // const lookups add no members
        if (reason.empty())
            reason = WrongTypedMember(document);
        if (reason.empty())
            reason = OnlyForeignMembers(document);
        if (reason.empty()) {
            SettingsValues values;
            values.language = LanguageMember(document);
            values.pictureFolder = StringMember(document["SaveFilePath"], "picture");
            values.videoFolder = StringMember(document["SaveFilePath"], "video");
            values.wifiName = StringMember(document["WifiInfo"], "name");
            const std::string stored = WideToAnsi(StringMember(document["WifiInfo"], "passwd"));
            values.wifiPassword = AnsiToWide(protector.Reveal(stored));
            if (values.wifiPassword.empty() && PasswordProtector::IsProtectedForm(stored)) {
                // An empty field with no word would pass for a camera without a password.
                std::fprintf(stderr,
                             "orvx: the WiFi password stored in the settings cannot be read (its "
                             "key is missing or not this user's, or the value is damaged); enter "
                             "it again in the settings\n");
            }
            return values;
        }
    } catch (const std::exception& failure) {
        reason = failure.what();
    }
    if (problem != nullptr)
        *problem = reason.empty() ? std::string("not a settings object") : reason;
    return std::nullopt;
}

std::string SettingsFileTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        char target[PATH_MAX];
        const ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return current;
        const std::string next(target, static_cast<size_t>(length));
        const size_t slash = current.rfind('/');
        current = next.starts_with('/') || slash == std::string::npos
                      ? next
                      : current.substr(0, slash + 1) + next;
    }
    return current;
}

SettingsFileRead ReadSettingsFile(const std::string& path, const SettingsValues& builtIn,
                                  PasswordProtector& protector) {
    SettingsFileRead result;
    result.values = builtIn;
    const std::string target = SettingsFileTarget(path);
    struct stat info {};
    if (lstat(target.c_str(), &info) == 0 && WhyNotOwnRegularFile(info).empty() &&
        (info.st_mode & S_IRUSR) == 0) {
        result.state = SettingsFileState::Unreadable;
        result.problem = std::strerror(EACCES);
        return result;
    }
    const int fd = OpenOwnRegularFile(target, O_RDONLY, 0, &result.problem);
    if (fd < 0) {
        result.state = errno == ENOENT  ? SettingsFileState::Missing
                       : errno == EPERM ? SettingsFileState::Refused
                                        : SettingsFileState::Unreadable;
        if (result.state == SettingsFileState::Missing)
            result.problem.clear();
        return result;
    }
    std::string text;
    bool tooLarge = false;
    const bool read = ReadAll(fd, &text, &result.problem, &tooLarge);
    close(fd);
    if (!read) {
        result.state = tooLarge ? SettingsFileState::Unparsable : SettingsFileState::Unreadable;
        return result;
    }
    std::optional<SettingsValues> values = ParseSettingsText(text, protector, &result.problem);
    if (!values) {
        result.state = SettingsFileState::Unparsable;
        return result;
    }
    result.state = SettingsFileState::Read;
    result.values = std::move(*values);
    result.problem.clear();
    return result;
}

SettingsValues LoadSettingsFile(const std::string& path, const SettingsValues& builtIn,
                                PasswordProtector& protector) {
    return ReadSettingsFile(path, builtIn, protector).values;
}

bool SaveSettingsFile(const std::string& path, const SettingsValues& values,
                      PasswordProtector& protector, std::string* error) {
    const std::string target = SettingsFileTarget(path);
    if (const std::string why = WhyNotReplaceable(target); !why.empty()) {
        if (error != nullptr)
            *error = "cannot write " + path + ": " + why + "; it is left as it is";
        return false;
    }
    return ReplaceFileContents(target, RenderSettingsText(values, protector), error);
}

namespace {

// "config.cfg.bad", then "config.cfg.bad.1", "config.cfg.bad.2", ...
std::string KeptAsideName(const std::string& target, int number) {
    std::string name = target;
    name.append(".bad");
    if (number > 0)
        name.append(".").append(std::to_string(number));
    return name;
}

}  // namespace

std::string KeepUnparsableSettingsFile(const std::string& path, std::string* error) {
    const std::string target = SettingsFileTarget(path);
    std::string problem;
    const int source = OpenOwnRegularFile(target, O_RDONLY, 0, &problem);
    if (source < 0) {
        *error = "cannot read " + target + ": " + problem;
        return {};
    }
    std::string copy;
    int destination = -1;
    for (int number = 0; number < 1000 && destination < 0; ++number) {
        copy = KeptAsideName(target, number);
        destination = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (destination < 0 && errno != EEXIST)
            break;
    }
    if (destination < 0) {
        *error = "cannot create " + copy + ": " + std::strerror(errno);
        close(source);
        return {};
    }
    const bool copied = CopyInto(source, destination);
    const int cause = errno;
    close(source);
    if (close(destination) != 0 || !copied) {
        *error = "cannot write " + copy + ": " + std::strerror(copied ? errno : cause);
        unlink(copy.c_str());
        return {};
    }
    return copy;
}

SettingsAtStart LoadSettingsAtStart(const std::string& path, const SettingsValues& builtIn,
                                    PasswordProtector& protector, std::vector<std::string>* notes) {
    const std::string target = SettingsFileTarget(path);
    for (const std::string& removed : RemoveLeftoverTemporaryFiles(target))
        notes->push_back("removed " + removed + ", left over by an interrupted save");

    const SettingsFileRead read = ReadSettingsFile(path, builtIn, protector);
    SettingsAtStart start{read.values, false};
    switch (read.state) {
        case SettingsFileState::Missing:
        case SettingsFileState::Read:
            start.mayWrite = true;
            break;
        case SettingsFileState::Unparsable: {
            // A link may name any file of the user's (notes, a file of another program): one
            // that holds no settings is not ours to copy aside or replace.
            if (target != path) {
                notes->push_back(path + " links to " + target + ", which holds no settings (" +
                                 read.problem +
                                 "); it is left as it is and built-in values are used");
                return start;
            }
            std::string error;
            const std::string copy = KeepUnparsableSettingsFile(path, &error);
            if (copy.empty()) {
                notes->push_back(path + " holds no settings (" + read.problem +
                                 ") and cannot be kept aside (" + error +
                                 "); it is left as it is and built-in values are used");
                return start;
            }
            notes->push_back(path + " holds no settings (" + read.problem + "); kept as " + copy +
                             ", built-in values are used");
            start.mayWrite = true;
            break;
        }
        case SettingsFileState::Unreadable:
            notes->push_back("cannot read " + path + ": " + read.problem +
                             "; it is left as it is and built-in values are used");
            return start;
        case SettingsFileState::Refused:
            notes->push_back(path + " is refused: " + read.problem +
                             "; it is left as it is and built-in values are used");
            return start;
    }

    std::string error;
    if (!SaveSettingsFile(path, start.values, protector, &error))
        notes->push_back(error);
    return start;
}

}  // namespace orvx
