#include "app/core/settings_file.h"

#include <json/json.h>

#include <fstream>
#include <sstream>

#include "app/core/safe_file_write.h"
#include "capture/media/text.h"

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

int32_t LanguageMember(const Json::Value& root) {
    const Json::Value& member = root["language"];
    if (!member.isInt())
        return 0;
    const int value = member.asInt();
    return value == 1 ? 1 : 0;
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

std::optional<SettingsValues> ParseSettingsText(std::string_view text,
                                                PasswordProtector& protector) {
    Json::Value root;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader(Json::Features::strictMode());
    const bool parsed = reader.parse(text.data(), text.data() + text.size(), root, false);
#pragma GCC diagnostic pop
    // Strict mode also admits an array root, which holds none of the members.
    if (!parsed || !root.isObject() || HasComment(text))
        return std::nullopt;

    const Json::Value& document = root;  // const lookups add no members
    SettingsValues values;
    values.language = LanguageMember(document);
    values.pictureFolder = StringMember(document["SaveFilePath"], "picture");
    values.videoFolder = StringMember(document["SaveFilePath"], "video");
    values.wifiName = StringMember(document["WifiInfo"], "name");
    values.wifiPassword =
        AnsiToWide(protector.Reveal(WideToAnsi(StringMember(document["WifiInfo"], "passwd"))));
    return values;
}

SettingsValues LoadSettingsFile(const std::string& path, const SettingsValues& builtIn,
                                PasswordProtector& protector) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return builtIn;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return builtIn;
    return ParseSettingsText(text.str(), protector).value_or(builtIn);
}

bool SaveSettingsFile(const std::string& path, const SettingsValues& values,
                      PasswordProtector& protector, std::string* error) {
    return ReplaceFileContents(path, RenderSettingsText(values, protector), error);
}

}  // namespace orvx
