// What the snapshot button on a USB camera does: take a picture (the default) or start and
// stop a recording. Kept in a file of its own in the settings folder, "camera-button.cfg"
// (config.cfg keeps its fixed layout), holding one word and a newline: "snapshot" or "record".
//
// A file that holds anything else is reported and read as the default; it is left as it is
// until the user saves a choice. Writing goes through a temporary file and a rename.
// Plain functions; call them from one thread at a time per file.
#pragma once

#include <string>

namespace orvx {

enum class CameraButtonAction { Snapshot, Record };

// The file in folder (ending in '/'): folder + "camera-button.cfg".
std::string CameraButtonSettingPath(const std::string& folder);

// The action stored at path; Snapshot when the file is missing. A file that cannot be read or
// holds no known word gives Snapshot with the reason in *problem (left empty otherwise).
CameraButtonAction ReadCameraButtonAction(const std::string& path, std::string* problem);

// Stores action at path. false, with "cannot write <path>: <cause>" in *error, when it fails;
// the earlier file is then untouched.
bool WriteCameraButtonAction(const std::string& path, CameraButtonAction action,
                             std::string* error);

}  // namespace orvx
