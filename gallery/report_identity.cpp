/*
 * Reads and writes the small JSON file of the report identity. ReadReportIdentity stats the file
 * first, so a missing file gives empty fields and no error. It then reads and parses the file and
 * takes only string values. WriteReportIdentity starts from the existing object when it parses, so
 * other keys survive, sets the two keys, and hands indented UTF-8 text to ReplaceFileContents.
 */
#include "gallery/report_identity.h"

#include <sys/stat.h>

#include <json/json.h>

#include <memory>

#include "base/folders.h"
#include "base/text.h"
#include "gallery/thumbnail.h"

namespace orvx::gallery {

std::string DefaultReportIdentityFile() {
    return WideToAnsi(DataFolder()) + "report.json";
}

// Any failing stat, not only a missing file, returns the empty identity quietly and leaves error
// untouched.
ReportIdentity ReadReportIdentity(const std::string& file, std::string* error) {
    ReportIdentity identity;
    struct stat info {};
    if (stat(file.c_str(), &info) != 0)
        return identity;
    std::string bytes, why;
    if (!ReadWholeFile(file, &bytes, &why)) {
        if (error != nullptr)
            *error = why;
        return identity;
    }
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    // The parser's own reason is dropped; a file that parses but is not an object gets the same
    // fixed message.
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &why) ||
        !root.isObject()) {
        if (error != nullptr)
            *error = "cannot read " + file + ": not a JSON object";
        return identity;
    }
    // A null default makes an absent key look like a non-string value, so both leave the field
    // empty.
    const Json::Value company = root.get("company", Json::Value());
    const Json::Value logo = root.get("logo", Json::Value());
    if (company.isString())
        identity.company = company.asString();
    if (logo.isString())
        identity.logoPath = logo.asString();
    return identity;
}

bool WriteReportIdentity(const std::string& file, const ReportIdentity& identity,
                         std::string* error, const FileWriteCalls& calls) {
    Json::Value root(Json::objectValue);
    std::string bytes, ignored;
    // A file that cannot be read or parsed as an object is rewritten from an empty object, and its
    // read error is ignored.
    if (ReadWholeFile(file, &bytes, &ignored)) {
        Json::CharReaderBuilder builder;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value old;
        if (reader->parse(bytes.data(), bytes.data() + bytes.size(), &old, &ignored) &&
            old.isObject())
            root = old;
    }
    root["company"] = identity.company;
    root["logo"] = identity.logoPath;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    // The text ends in a newline.
    return ReplaceFileContents(file, Json::writeString(writer, root) + "\n", error, calls);
}

}  // namespace orvx::gallery
