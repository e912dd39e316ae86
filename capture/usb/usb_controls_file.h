// The controls file: the picture control values the user chose, per camera, in a file of its
// own in the settings folder ("camera_controls.json"; config.cfg keeps its fixed layout).
//
//   {
//     "cameras": {
//       "usb:0c45:6366:serial=SN0042": {
//         "name": "HD USB Camera",
//         "controls": { "brightness": 12, "auto_exposure": 1, "exposure_time_absolute": 300 }
//       }
//     }
//   }
//
// Keys are camera identities (usb_identity.h), controls go by their short names
// (ControlShortName). The file is replaced whole through a temporary file and a rename. A file
// that is not of this shape (damaged, or edited by hand into something else) is moved aside to
// "camera_controls.json.bad" (".bad.1", ...) and the cameras keep their own values.
//
// Plain functions, any thread; callers serialise the writes to one file (the viewer writes
// from its UI thread only).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "capture/usb/usb_controls.h"
#include "capture/usb/usb_identity.h"

namespace orvx {

struct StoredCamera {
    std::string name;                         // the camera's name, for people reading the file
    std::map<std::string, int64_t> controls;  // short name -> value
};
using StoredControls = std::map<std::string, StoredCamera>;  // by identity key

enum class ControlsFileState {
    Missing,     // no file yet: nothing stored
    Read,        // read
    KeptAside,   // damaged: moved to keptAside, nothing stored
    Unreadable,  // could not be read (or not moved aside): left alone, never written over
};

struct ControlsFileRead {
    ControlsFileState state = ControlsFileState::Missing;
    StoredControls cameras;
    std::string problem;    // for standard error; "" when Missing or Read
    std::string keptAside;  // the name the damaged file has now
};

// DataFolder() + "camera_controls.json" (the folder of config.cfg).
std::string DefaultControlsFile();

// Reads path; a damaged file is moved aside as described above.
ControlsFileRead ReadControlsFile(const std::string& path);

// Writes cameras to path atomically (the folder is created when missing). False with *error
// ("cannot write <path>: <cause>") and path untouched on failure.
bool WriteControlsFile(const std::string& path, const StoredControls& cameras, std::string* error);

// What applying stored values did: lines for standard error about values the camera did not
// take ("camera_controls.json: HD USB Camera: zoom_absolute=5 skipped: the camera refused it
// (Input/output error)").
struct AppliedControls {
    int applied = 0;
    std::vector<std::string> skipped;
};

// Sets the stored values on the camera: the automatic controls' values first, so a manual
// control that they free is set next; a value for a control that stays inactive (its automatic
// partner rules it) is left for later, not reported. A name the camera does not list, a value
// it does not take and a refusal are each skipped and reported.
AppliedControls ApplyStoredControls(UsbControls& camera, const StoredCamera& stored,
                                    const std::string& fileName = "camera_controls.json");

// The viewer's use of the file: the values come back when a camera starts streaming, and each
// value the user sets is remembered. Problems go to standard error, each once per program run.
// Owner thread: one (the viewer's UI thread).
class RememberedControls {
public:
    // say receives each problem line once (tests); empty: "orvx: <line>" on standard error.
    explicit RememberedControls(std::string file = DefaultControlsFile(),
                                std::function<void(const std::string& line)> say = {});

    // Sets the values stored for the camera at devicePath (its identity, usb_identity.h).
    // Returns what was done; nothing when the camera has no stored values.
    AppliedControls ApplyTo(const std::string& devicePath);

    // Stores value for the control shortName of camera (cameraName: for people reading the
    // file). False with *error when the file cannot be read or written (it is then left as it
    // is).
    bool Remember(const UsbCameraIdentity& camera, const std::string& cameraName,
                  const std::map<std::string, int64_t>& values, std::string* error);
    // Forgets every value of camera (after "Defaults").
    bool Forget(const UsbCameraIdentity& camera, std::string* error);

    const std::string& file() const { return file_; }

private:
    // The file's cameras for an update; false when it must not be written.
    bool ReadForUpdate(StoredControls* cameras, std::string* error);
    void SayOnce(const std::string& line);

    std::string file_;
    std::function<void(const std::string& line)> say_;
    std::set<std::string> said_;
};

}  // namespace orvx
