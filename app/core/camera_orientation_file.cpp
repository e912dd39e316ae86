/*
 * Keeps each camera's rotation and mirror in a JSON object keyed by a camera key, in memory and on
 * disk. Load fills cameras_ through ReadWholeFile and ParseCameraOrientations, which checks every
 * entry with ParseEntry; when reading or setting the file aside fails, it clears mayWrite_ and
 * records why in whyNotWritten_. Remember changes the map and rewrites the whole file from
 * RenderCameraOrientations, but only while mayWrite_ holds, so Load's outcome governs every later
 * write. WifiCameraKey derives the keys for network cameras.
 */
#include "app/core/camera_orientation_file.h"

#include <fcntl.h>
#include <json/json.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/core/settings_file.h"
#include "base/safe_file_write.h"

namespace orvx {

namespace {

constexpr const char* kCameras = "cameras";
constexpr const char* kRotate = "rotate";
constexpr const char* kMirror = "mirror";

// Missing is separate from Unreadable because a missing file is normal and still allows writing,
// while an unreadable one blocks writing for the run.
enum class ReadState { Missing, Read, Unreadable };

ReadState ReadWholeFile(const std::string& path, std::string* text, std::string* problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as Missing; any other open error, such as a permission error, is
        // Unreadable with its strerror text in *problem.
        if (errno == ENOENT)
            return ReadState::Missing;
        *problem = std::strerror(errno);
        return ReadState::Unreadable;
    }
    char block[4096];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got == 0)
            break;
        // An interrupted read is retried rather than reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *problem = std::strerror(errno);
            ::close(fd);
            return ReadState::Unreadable;
        }
        // The text is appended, so the caller passes an empty string.
        text->append(block, static_cast<size_t>(got));
    }
    ::close(fd);
    return ReadState::Read;
}

bool ParseEntry(const std::string& key, const Json::Value& entry, Orientation* orientation,
                std::string* problem) {
    // The type checks come first, so asInt and asString below only ever see an int and a string.
    if (!entry.isObject() || !entry[kRotate].isInt() || !entry[kMirror].isString()) {
        *problem = "the entry of " + key + " needs a whole \"rotate\" and a text \"mirror\"";
        return false;
    }
    // The number is turned back into text so ParseRotation alone decides which rotations pass: 90
    // becomes "90".
    const std::optional<int32_t> degrees = ParseRotation(std::to_string(entry[kRotate].asInt()));
    const std::optional<Mirror> mirror = ParseMirror(entry[kMirror].asString());
    if (!degrees || !mirror) {
        *problem = "the entry of " + key + " has a rotation other than 0, 90, 180, 270 or a " +
                   "mirror other than none, h, v";
        return false;
    }
    *orientation = {*degrees, *mirror};
    return true;
}

}  // namespace

std::string RenderCameraOrientations(const std::map<std::string, Orientation>& cameras) {
    Json::Value root(Json::objectValue);
    // The "cameras" object is written even when empty, so a file with only upright cameras still
    // parses back to an empty map.
    Json::Value& list = root[kCameras] = Json::Value(Json::objectValue);
    for (const auto& [key, orientation] : cameras) {
        if (orientation.IsIdentity())
            continue;
        Json::Value entry(Json::objectValue);
        entry[kRotate] = orientation.degrees;
        entry[kMirror] = MirrorName(orientation.mirror);
        list[key] = entry;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, root) + "\n";
}

bool ParseCameraOrientations(const std::string& text, std::map<std::string, Orientation>* cameras,
                             std::string* problem) {
    Json::CharReaderBuilder builder;
    // Strict mode makes comments, text after the root value or repeated keys fail the parse, so
    // such a file is set aside rather than half read.
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
        *problem = "not JSON (" + errors.substr(0, errors.find('\n')) + ")";
        return false;
    }
    if (!root.isObject() || !root[kCameras].isObject()) {
        *problem = "no \"cameras\" object";
        return false;
    }
    // Entries go into a local map, so one bad entry rejects the whole file and *cameras stays
    // untouched.
    std::map<std::string, Orientation> read;
    const Json::Value& list = root[kCameras];
    for (const std::string& key : list.getMemberNames()) {
        Orientation orientation;
        if (!ParseEntry(key, list[key], &orientation, problem))
            return false;
        read[key] = orientation;
    }
    *cameras = std::move(read);
    return true;
}

CameraOrientationFile::CameraOrientationFile(std::string path) : path_(std::move(path)) {}

void CameraOrientationFile::Load(std::vector<std::string>* notes) {
    // State is reset first, so a second Load starts afresh.
    cameras_.clear();
    mayWrite_ = true;
    RemoveLeftoverTemporaryFiles(path_);
    std::string text;
    std::string problem;
    switch (ReadWholeFile(path_, &text, &problem)) {
        case ReadState::Missing:
            return;
        case ReadState::Unreadable:
            mayWrite_ = false;
            whyNotWritten_ = "cannot read " + path_ + ": " + problem;
            notes->push_back(whyNotWritten_ + "; every camera starts upright");
            return;
        case ReadState::Read:
            break;
    }
    // When parsing fails, cameras_ stays empty as cleared above and every camera reads upright.
    if (ParseCameraOrientations(text, &cameras_, &problem))
        return;
    std::string error;
    const std::string copy = KeepUnparsableSettingsFile(path_, &error);
    // An empty name means the file could not be set aside; writing is then blocked so a later
    // Remember cannot overwrite it. When it was set aside, mayWrite_ stays true and the next
    // Remember writes a new file.
    if (copy.empty()) {
        mayWrite_ = false;
        whyNotWritten_ = path_ + " holds no orientations and cannot be kept aside (" + error + ")";
        notes->push_back(path_ + " holds no orientations (" + problem +
                         ") and cannot be kept aside (" + error +
                         "); it is left as it is and every camera starts upright");
        return;
    }
    notes->push_back(path_ + " holds no orientations (" + problem + "); kept as " + copy +
                     ", every camera starts upright");
}

Orientation CameraOrientationFile::For(const std::string& cameraKey) const {
    const auto found = cameras_.find(cameraKey);
    return found == cameras_.end() ? Orientation{} : found->second;
}

bool CameraOrientationFile::Remember(const std::string& cameraKey, Orientation orientation,
                                     std::string* error) {
    // The map is updated before the write check, so For returns the new orientation this run even
    // when writing fails.
    cameras_[cameraKey] = orientation;
    if (!mayWrite_) {
        *error = "cannot write " + path_ + ": " + whyNotWritten_;
        return false;
    }
    return ReplaceFileContents(path_, RenderCameraOrientations(cameras_), error);
}

std::string WifiCameraKey(const std::string& baseUrl) {
    std::string host = baseUrl;
    if (const size_t scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    if (const size_t slash = host.find('/'); slash != std::string::npos)
        host.erase(slash);
    if (const size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);  // never a user name or password in the file
    return "wifi:" + host;
}

}  // namespace orvx
