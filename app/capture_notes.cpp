/*
 * Converts the path and camera name with WideToAnsi, hands them to gallery::RecordCamera and tells
 * each outcome on standard error.
 */
#include "app/capture_notes.h"

#include <cstdio>

#include "base/text.h"
#include "gallery/sidecar.h"

namespace orvx {

bool NoteCaptureCamera(const std::u16string& path, const CameraIdentity& camera) {
    if (path.empty())
        return false;
    // Known means a name, or both width and height above zero: no name with 640x0 writes nothing
    // yet returns true.
    if (camera.name.empty() && (camera.width <= 0 || camera.height <= 0))
        return true;  // nothing known: no notes file for nothing
    const std::string file = WideToAnsi(path);
    const gallery::SidecarWrite written =
        gallery::RecordCamera(file, WideToAnsi(camera.name), camera.width, camera.height);
    // A damaged notes file set aside is told even when the write then succeeds.
    if (!written.keptDamaged.empty())
        std::fprintf(stderr, "orvx: damaged notes of %s kept as %s\n", file.c_str(),
                     written.keptDamaged.c_str());
    if (!written.ok) {
        std::fprintf(stderr, "orvx: cannot record the camera of %s: %s\n", file.c_str(),
                     written.error.c_str());
        return false;
    }
    return true;
}

}  // namespace orvx
