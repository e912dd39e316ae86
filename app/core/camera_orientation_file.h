// CameraOrientationFile: the orientation remembered per camera, in "camera_orientation.json"
// in the settings folder (beside config.cfg, which keeps its fixed layout):
//
//   {
//     "cameras": {
//       "usb:usb-0000:00:14.0-2:HD Camera": { "rotate": 90, "mirror": "h" },
//       "wifi:192.168.1.1": { "rotate": 180, "mirror": "none" }
//     }
//   }
//
// Keys come from IdentifyUsbCamera (capture/usb) and WifiCameraKey. An upright camera has no entry.
// Each change is written at once through a temporary file and a rename (ReplaceFileContents),
// so a crash or a full disk leaves the old file or the new one. A file that cannot be parsed
// (broken JSON, a hand edit with a wrong value) is kept aside as "<file>.bad" (".bad.1", ...)
// and every camera starts upright; when it cannot be kept aside or cannot be read, nothing is
// written in this run. An entry with an unknown rotation or mirror makes the file unparsable:
// a guess could store a turned recording the user did not ask for.
//
// One owner thread (the UI thread); no shared state.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "media/orientation.h"

namespace orvx {

class CameraOrientationFile {
public:
    // path: the file (DataFolder() + "camera_orientation.json" in the viewer).
    explicit CameraOrientationFile(std::string path);

    // Reads the file. Each event worth telling (a file kept aside, left as it is) adds one
    // line to *notes. A missing file is no event: every camera is upright.
    void Load(std::vector<std::string>* notes);

    // The remembered orientation of the camera (upright when none is).
    Orientation For(const std::string& cameraKey) const;

    // Remembers orientation for the camera and writes the file. false with *error ("cannot
    // write <path>: <cause>", or why this run may not write) when it was not written; the
    // orientation is still remembered for this run.
    bool Remember(const std::string& cameraKey, Orientation orientation, std::string* error);

    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::map<std::string, Orientation> cameras_;
    bool mayWrite_ = true;
    std::string whyNotWritten_;  // when mayWrite_ is false
};

// The text of the file for these cameras (upright ones left out).
std::string RenderCameraOrientations(const std::map<std::string, Orientation>& cameras);
// The cameras in text; false with *problem when it is not such a file.
bool ParseCameraOrientations(const std::string& text, std::map<std::string, Orientation>* cameras,
                             std::string* problem);

// "wifi:" + the host (and port) of the camera's address: "http://192.168.1.1:8080/" gives
// "wifi:192.168.1.1:8080".
std::string WifiCameraKey(const std::string& baseUrl);

}  // namespace orvx
