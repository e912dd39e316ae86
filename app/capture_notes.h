// The notes the viewer writes beside what it takes: the camera's name and picture size, so the
// gallery and the report can say which camera took an item and at what size.
//
// UI thread (it reads nothing but its arguments; the notes file is written in place).
#pragma once

#include <string>

#include "capture/manager/camera_manager.h"

namespace orvx {

// Records camera in the notes of the file at path (the snapshot or recording just written); a
// camera of which neither name nor size is known writes nothing.
// A notes file that cannot be written costs the item only these notes: the cause goes to
// standard error ("orvx: cannot record the camera of <path>: <cause>") and false is returned.
bool NoteCaptureCamera(const std::u16string& path, const CameraIdentity& camera);

}  // namespace orvx
