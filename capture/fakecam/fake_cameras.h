// Fake USB cameras for tests and demonstrations.
//
// A device provider of our own, registered with GStreamer inside this process, announces fake
// video sources through the ordinary device monitor, so the capture engine sees them exactly as
// it sees real cameras. Each fake camera's element is a bin
//     videotestsrc is-live=true ! capsfilter [! jpegenc]
// with a ghost source pad; the format is chosen by the capsfilter the engine places after it,
// exactly as with v4l2src. Removing a camera that is streaming makes its element report the
// loss the way an unplugged camera does: a resource read error ("Could not read from
// resource."), then a stream error, then the monitor's device-removed.
//
// Every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvx {

// One capability: a pixel format at one frame size with its frame rates.
struct FakeCapability {
    // "YUY2", "MJPG" (JPEG pictures), or any GStreamer raw format name ("YVYU", "NV12", "RGB").
    std::string format;
    int32_t width = 0;
    int32_t height = 0;
    // Frame rates as numerator/denominator; the first one is the default. Must not be empty.
    std::vector<std::pair<int32_t, int32_t>> rates;
};

struct FakeCameraSpec {
    std::string name;  // the display name the monitor reports
    std::string path;  // the device path ("device.path"); unique among fake cameras
    std::vector<FakeCapability> capabilities;  // in the order the device lists them
    std::string pattern = "smpte";             // videotestsrc pattern nickname
    // When not empty, the device advertises exactly these caps (GStreamer caps text) instead of
    // `capabilities`, so a camera can offer sizes or rates as ranges or lists, as PipeWire and
    // some v4l2 drivers do: "video/x-raw,format=YUY2,width=[160,1920],height=[120,1080],
    // framerate=[1/1,60/1]". The format the engine picks must lie inside them.
    std::string caps;
    // MJPG pictures: leave out the Huffman tables (DHT segments), as most USB cameras do, and
    // append this many zero bytes after the end marker, as cameras that pad their buffers do.
    bool omitHuffmanTables = false;
    size_t paddingBytes = 0;
    // Keep a digest of every MJPG picture delivered (before padding), for FakeCameraPictures.
    bool logPictures = false;
    // When not empty, the device makes this GStreamer element with its "device" property set
    // to path instead of the fake source: "v4l2src" for a V4L2 node (AddV4l2Nodes).
    std::string element;
};

// Registers the fake-camera element ("orvxfakecamsrc") and device provider
// ("orvxfakecamprovider") as a static plugin; initialises GStreamer first when needed.
// Idempotent. False when GStreamer refused the registration.
bool RegisterFakeCameraPlugin();

// Sets the rank of every other device provider to none, so a device monitor created afterwards
// lists only fake cameras (the rank environment variable does not reach providers).
void HideOtherDeviceProviders();

// Announces a camera. False (nothing changes) when the plugin is not registered, the path is
// empty or already used, a capability has no frame rate or no size, or caps do not parse.
bool AddFakeCamera(const FakeCameraSpec& camera);

// Unplugs the camera at path: its streaming elements report the loss, then the monitor's
// device-removed follows. False when no such camera exists.
bool RemoveFakeCamera(const std::string& path);

// Unplugs every fake camera.
void RemoveAllFakeCameras();

// The digests (PictureDigest) of the MJPG pictures the camera at path delivered, in order, while
// it was announced with logPictures (the last 100000 at most). Empty for other cameras.
std::vector<uint64_t> FakeCameraPictures(const std::string& path);

// FNV-1a 64 of the bytes.
uint64_t PictureDigest(const uint8_t* data, size_t size);

// The fake cameras present now, in announcement order.
std::vector<FakeCameraSpec> FakeCameras();

// Camera number n (1-based) of the standard set: named "ORVX Fake Camera", path
// "/dev/orvx-fake-video<n>", capabilities (in this order) MJPG 1280x720 at 30 (and 15) fps,
// MJPG 640x480 at 30/15, YUY2 640x480 at 30/15, YUY2 320x240 at 30000/1001, NV12 640x480 at
// 30 (a format outside the name table).
FakeCameraSpec StandardFakeCamera(int number);

// Announces V4L2 nodes as devices whose element is `v4l2src device=PATH`, for machines where
// GStreamer's own V4L2 provider cannot see them (it lists what udev reports, so nodes in a
// container or emulated nodes stay hidden). nodes: comma-separated paths, or "scan" for every
// /dev/video0..63 that is a character device. Each node is opened once through v4l2src for its
// name (the driver's card name) and caps; a node the user may not open is announced all the
// same (its name says so, its caps are any raw or JPEG video), so choosing it shows why it
// cannot be used. Registers the plugin and hides the other providers. Returns the number of
// nodes announced.
int AddV4l2Nodes(const std::string& nodes);

// When ORVX_FAKE_CAMERAS=N (1..16) is set: registers the plugin, hides the other providers and
// announces N standard cameras; when ORVX_V4L2_DEVICES is set, announces those V4L2 nodes
// (AddV4l2Nodes). Returns the number of cameras added (0 when the variables are unset or
// invalid). The programs call this once at start.
int RegisterFakeCamerasFromEnvironment();

}  // namespace orvx
