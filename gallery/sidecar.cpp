/*
 * Reads and writes the JSON notes file kept beside a media file. ReadSidecar classifies the file
 * as missing, damaged or read: Parse rejects anything but an object with unique keys and text for
 * the four strict fields, while status, location, resolution and measurements are checked
 * leniently and read as none when malformed. WriteSidecar starts from the existing JSON so unknown
 * fields survive, first moves an unparseable file aside, then sets or removes each field and hands
 * the text to ReplaceFileContents. RecordCamera is a read-modify-write built on both.
 */
#include "gallery/sidecar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include "gallery/measurement.h"
#include "gallery/thumbnail.h"

namespace orvx::gallery {

namespace {

constexpr int kVersion = 1;
constexpr int32_t kLargestCameraSide = 100000;

// "<width>x<height>" in plain digits, both 1 to kLargestCameraSide; false for anything else.
bool ReadCameraResolution(const Json::Value& value, int32_t* width, int32_t* height) {
    if (!value.isString())
        return false;
    const std::string text = value.asString();
    const char* end = text.data() + text.size();
    int32_t w = 0, h = 0;
    // from_chars takes no leading spaces or '+', so "1920x1080" passes and " 1920x1080" fails; an
    // int32 overflow gives an error code, and a leading '-' is rejected by the w <= 0 check below.
    const auto [afterWidth, widthError] = std::from_chars(text.data(), end, w);
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x')
        return false;
    // Requiring afterHeight to be end rejects trailing text such as "1920x1080p".
    const auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, h);
    if (heightError != std::errc() || afterHeight != end || w <= 0 || h <= 0 ||
        w > kLargestCameraSide || h > kLargestCameraSide)
        return false;
    *width = w;
    *height = h;
    return true;
}

// An array of {"kind", "length", "unit"} objects, every one of them sound; false otherwise.
bool ReadMeasurements(const Json::Value& value, std::vector<Measurement>* measurements) {
    if (!value.isArray())
        return false;
    // Entries are collected locally, so one bad entry leaves *measurements untouched: the list is
    // taken whole or not at all.
    std::vector<Measurement> read;
    for (const Json::Value& entry : value) {
        if (!entry.isObject())
            return false;
        const Json::Value kind = entry.get("kind", Json::Value());
        const Json::Value length = entry.get("length", Json::Value());
        const Json::Value unit = entry.get("unit", Json::Value());
        if (!kind.isString() || !length.isNumeric() || !unit.isString())
            return false;
        Measurement measurement;
        if (kind.asString() == "reference")
            measurement.reference = true;
        else if (kind.asString() != "line")
            return false;
        measurement.length = length.asDouble();
        measurement.unit = unit.asString();
        const auto& units = MeasureUnits();
        if (!std::isfinite(measurement.length) || measurement.length <= 0 ||
            std::find(units.begin(), units.end(), measurement.unit) == units.end())
            return false;
        read.push_back(std::move(measurement));
    }
    *measurements = std::move(read);
    return true;
}

Json::Value MeasurementsValue(const std::vector<Measurement>& measurements) {
    Json::Value list(Json::arrayValue);
    for (const Measurement& measurement : measurements) {
        Json::Value entry(Json::objectValue);
        // Writes exactly the shape ReadMeasurements accepts, so a written list reads back
        // unchanged.
        entry["kind"] = measurement.reference ? "reference" : "line";
        entry["length"] = measurement.length;
        entry["unit"] = measurement.unit;
        list.append(entry);
    }
    return list;
}

bool Exists(const std::string& path) {
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link counts as existing even when its target
    // is gone.
    return lstat(path.c_str(), &info) == 0;
}

// Parses bytes; false with a reason for anything but an object whose known fields are strings.
bool Parse(const std::string& bytes, Json::Value* root, std::string* why) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // With duplicate keys rejected, a file holding "note" twice is damaged rather than silently
    // resolved to one of them.
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(bytes.data(), bytes.data() + bytes.size(), root, why))
        return false;
    if (!root->isObject()) {
        *why = "not a JSON object";
        return false;
    }
    // Only these four fields make the file damaged when they are not text; the other known fields
    // are judged later and read as none instead.
    for (const char* key : {"note", "marked", "originalSha256", "camera"}) {
        if (root->isMember(key) && !(*root)[key].isString()) {
            *why = std::string("\"") + key + "\" is not text";
            return false;
        }
    }
    return true;
}

std::string MoveAside(const std::string& path, std::string* error) {
    std::string target = path + ".damaged";
    // Tries "<path>.damaged", then "<path>.damaged-2", "-3" and so on, stopping the search at 999.
    for (int n = 2; Exists(target) && n < 1000; ++n)
        target = path + ".damaged-" + std::to_string(n);
    // An empty return is the caller's sign of failure, with *error set.
    if (rename(path.c_str(), target.c_str()) != 0) {
        *error = "cannot move damaged notes " + path + " aside: " + std::strerror(errno);
        return {};
    }
    return target;
}

}  // namespace

const char* ItemStatusKey(ItemStatus status) {
    switch (status) {
        case ItemStatus::Ok:
            return "ok";
        case ItemStatus::Monitor:
            return "monitor";
        case ItemStatus::Defect:
            return "defect";
        case ItemStatus::None:
            break;
    }
    return "";
}

ItemStatus ItemStatusOfKey(const std::string& key) {
    // Only the three real statuses are tried, so "" or any other word falls through to None.
    for (const ItemStatus status : {ItemStatus::Ok, ItemStatus::Monitor, ItemStatus::Defect}) {
        if (key == ItemStatusKey(status))
            return status;
    }
    return ItemStatus::None;
}

std::string SidecarPathFor(const std::string& mediaPath) {
    return mediaPath + ".orvx.json";
}

SidecarRead ReadSidecar(const std::string& mediaPath) {
    SidecarRead result;
    const std::string path = SidecarPathFor(mediaPath);
    // A missing file is not an error: the result stays Missing with empty data and no message.
    if (!Exists(path))
        return result;
    std::string bytes, error;
    if (!ReadWholeFile(path, &bytes, &error)) {
        result.state = SidecarState::Damaged;
        // Drops the leading "cannot read " from ReadWholeFile's message so the result reads
        // "cannot read notes <rest>".
        result.error = "cannot read notes " + error.substr(std::strlen("cannot read "));
        return result;
    }
    Json::Value root;
    std::string why;
    if (!Parse(bytes, &root, &why)) {
        result.state = SidecarState::Damaged;
        // jsoncpp's message spans lines ("* Line 1, Column 2\n  Missing '}'"): make it one.
        std::string oneLine;
        for (const char c : why) {
            if (c == '\n' || c == '*')
                continue;
            if (c == ' ' && (oneLine.empty() || oneLine.back() == ' '))
                continue;
            oneLine.push_back(c);
        }
        while (!oneLine.empty() && oneLine.back() == ' ')
            oneLine.pop_back();
        why = oneLine;
        result.error = "cannot read notes " + path + ": " + why;
        return result;
    }
    result.state = SidecarState::Read;
    // Parse has ensured these four are text or absent, so asString on the "" default cannot throw.
    result.data.note = root.get("note", "").asString();
    result.data.markedFile = root.get("marked", "").asString();
    result.data.originalSha256 = root.get("originalSha256", "").asString();
    result.data.camera = root.get("camera", "").asString();
    const Json::Value status = root.get("status", Json::Value());
    result.data.status = status.isString() ? ItemStatusOfKey(status.asString()) : ItemStatus::None;
    const Json::Value location = root.get("location", Json::Value());
    if (location.isString())
        result.data.location = location.asString();
    // Return values are ignored on purpose: both readers write their outputs only on success, so a
    // malformed value leaves the zero or empty defaults.
    ReadCameraResolution(root.get("cameraResolution", Json::Value()), &result.data.cameraWidth,
                         &result.data.cameraHeight);
    ReadMeasurements(root.get("measurements", Json::Value()), &result.data.measurements);
    return result;
}

SidecarWrite WriteSidecar(const std::string& mediaPath, const Sidecar& data,
                          const FileWriteCalls& calls) {
    SidecarWrite result;
    const std::string path = SidecarPathFor(mediaPath);
    Json::Value root(Json::objectValue);
    std::string bytes, error;
    // The existing JSON is the base of the rewrite, which is how unknown fields survive.
    if (Exists(path)) {
        // What cannot be read or parsed is kept aside, never replaced unseen.
        std::string why;
        if (!ReadWholeFile(path, &bytes, &error) || !Parse(bytes, &root, &why)) {
            // If the damaged file cannot be moved, the result returns with ok false and nothing is
            // written.
            result.keptDamaged = MoveAside(path, &result.error);
            if (result.keptDamaged.empty())
                return result;
            // A failed parse may have left partial content in root, so it restarts as an empty
            // object.
            root = Json::Value(Json::objectValue);
        }
    }
    root["version"] = kVersion;
    const auto setOrDrop = [&root](const char* key, const std::string& value) {
        if (value.empty())
            root.removeMember(key);
        else
            root[key] = value;
    };
    setOrDrop("note", data.note);
    setOrDrop("marked", data.markedFile);
    setOrDrop("originalSha256", data.originalSha256);
    setOrDrop("camera", data.camera);
    // A hand-written value that reads as none stays until the user sets one.
    const Json::Value oldStatus = root.get("status", Json::Value());
    // With data.status None, a readable old status such as "ok" is removed, while an unreadable
    // one such as "broken" stays in the file.
    const bool statusReadable =
        oldStatus.isString() && ItemStatusOfKey(oldStatus.asString()) != ItemStatus::None;
    if (data.status != ItemStatus::None)
        root["status"] = ItemStatusKey(data.status);
    else if (statusReadable)
        root.removeMember("status");
    // Only a text location is cleared; a non-text value is left as found.
    if (!data.location.empty())
        root["location"] = data.location;
    else if (root.get("location", Json::Value()).isString())
        root.removeMember("location");
    // oldWidth and oldHeight are scratch outputs; the call only tests whether the stored
    // resolution is valid before removing it.
    int32_t oldWidth = 0, oldHeight = 0;
    if (data.cameraWidth > 0 && data.cameraHeight > 0)
        root["cameraResolution"] =
            std::to_string(data.cameraWidth) + "x" + std::to_string(data.cameraHeight);
    else if (ReadCameraResolution(root.get("cameraResolution", Json::Value()), &oldWidth,
                                  &oldHeight))
        root.removeMember("cameraResolution");
    std::vector<Measurement> oldMeasurements;
    if (!data.measurements.empty())
        root["measurements"] = MeasurementsValue(data.measurements);
    else if (ReadMeasurements(root.get("measurements", Json::Value()), &oldMeasurements))
        root.removeMember("measurements");
    Json::StreamWriterBuilder writer;
    writer["precision"] =
        9;  // a length keeps its digits without binary noise (12.3, not 12.30..01)
    writer["indentation"] = "  ";
    writer["emitUTF8"] = true;
    // The trailing newline ends the file with a complete line.
    const std::string text = Json::writeString(writer, root) + "\n";
    // ok comes only from the replace; keptDamaged may be set even when ok is true.
    result.ok = ReplaceFileContents(path, text, &result.error, calls);
    return result;
}

SidecarWrite RecordCamera(const std::string& mediaPath, const std::string& name, int32_t width,
                          int32_t height, const FileWriteCalls& calls) {
    // A damaged file gives empty data, and WriteSidecar then moves it aside; a missing file gives
    // the defaults.
    Sidecar notes = ReadSidecar(mediaPath).data;
    notes.camera = name;
    // Sizes are kept as a pair: 1920 by 0 stores 0 by 0, which then removes a valid stored
    // resolution.
    notes.cameraWidth = width > 0 && height > 0 ? width : 0;
    notes.cameraHeight = width > 0 && height > 0 ? height : 0;
    return WriteSidecar(mediaPath, notes, calls);
}

}  // namespace orvx::gallery
