// Shared between the fake camera's registry, element and device provider; not for other code.
#pragma once

#include <gst/gst.h>

#include <optional>
#include <string>

#include "capture/fakecam/fake_cameras.h"

namespace orvx::fakecam {

inline constexpr const char* kElementName = "orvxfakecamsrc";
inline constexpr const char* kProviderName = "orvxfakecamprovider";

GType SourceGetType();
GType ProviderGetType();
GType DeviceGetType();

// The camera announced under path, if any.
std::optional<FakeCameraSpec> FindCamera(const std::string& path);

// The device caps of a camera: one structure per capability, in its order. Full reference.
GstCaps* CameraCaps(const FakeCameraSpec& camera);

// A new (floating) device object for camera.
GstDevice* NewDevice(const FakeCameraSpec& camera);

// Adds a delivered picture's digest to the camera's log (cameras with logPictures only).
void LogPicture(const std::string& path, uint64_t digest);

// Streaming elements register themselves so an unplug can reach them.
void TrackSource(GstElement* source, const std::string& path);
void UntrackSource(GstElement* source);

// Called by the registry when the source's camera is unplugged (any thread): posts the
// resource read error and makes the next buffer fail.
void MarkSourceUnplugged(GstElement* source);

// Started providers receive later additions and removals.
void TrackProvider(GstDeviceProvider* provider);
void UntrackProvider(GstDeviceProvider* provider);

}  // namespace orvx::fakecam
