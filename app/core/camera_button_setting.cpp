/*
 * Stores the camera button's action as one word in camera-button.cfg: reading falls back to
 * Snapshot for an absent, unreadable or unrecognised file, and writing replaces the contents with
 * the word and a newline.
 */
#include "app/core/camera_button_setting.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/safe_file_write.h"

namespace orvx {
namespace {

constexpr const char* kSnapshotWord = "snapshot";
constexpr const char* kRecordWord = "record";
constexpr size_t kMaxFileBytes = 4096;  // a few bytes are expected; more is not our file

}  // namespace

std::string CameraButtonSettingPath(const std::string& folder) {
    return folder + "camera-button.cfg";
}

CameraButtonAction ReadCameraButtonAction(const std::string& path, std::string* problem) {
    problem->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file is the normal case and sets no problem; other open failures are described
        // but still give Snapshot.
        if (errno != ENOENT)
            *problem = "cannot read " + path + ": " + std::strerror(errno);
        return CameraButtonAction::Snapshot;
    }
    // One byte beyond the limit is read, so a longer file shows as oversized instead of being
    // silently cut.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    std::istringstream words(text);
    std::string word, extra;
    words >> word >> extra;
    // Exactly one word must be present: "record\n" gives Record, while "record now" or a 5000-byte
    // file falls through to the problem.
    if (text.size() <= kMaxFileBytes && extra.empty()) {
        if (word == kRecordWord)
            return CameraButtonAction::Record;
        if (word == kSnapshotWord)
            return CameraButtonAction::Snapshot;
    }
    *problem = path +
               " holds no camera button setting (\"snapshot\" or \"record\"); the "
               "button takes pictures";
    return CameraButtonAction::Snapshot;
}

bool WriteCameraButtonAction(const std::string& path, CameraButtonAction action,
                             std::string* error) {
    const std::string text =
        std::string(action == CameraButtonAction::Record ? kRecordWord : kSnapshotWord) + "\n";
    return ReplaceFileContents(path, text, error);
}

}  // namespace orvx
