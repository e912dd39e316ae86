// V4L2 nodes announced through the test device provider, as `v4l2src device=PATH` devices: the
// node is opened once through v4l2src itself (so its name and caps are exactly what the element
// reports) and announced like any other camera. From there on the engine uses the node through
// GStreamer's own v4l2src.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "capture/fakecam/fake_camera_internal.h"

namespace orvx {
namespace {

constexpr int kScannedNodes = 64;  // /dev/video0..63, as the V4L2 provider scans without udev
// What a node offers when it cannot be opened to ask it.
constexpr const char* kUnknownCaps = "video/x-raw; image/jpeg";

std::vector<std::string> NodePaths(const std::string& nodes) {
    std::vector<std::string> paths;
    if (nodes == "scan") {
        for (int n = 0; n < kScannedNodes; ++n)
            paths.push_back("/dev/video" + std::to_string(n));
        return paths;
    }
    size_t start = 0;
    while (start <= nodes.size()) {
        size_t end = nodes.find(',', start);
        if (end == std::string::npos)
            end = nodes.size();
        if (end > start)
            paths.push_back(nodes.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

bool IsCharacterDevice(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// The node's card name and caps from v4l2src; false when v4l2src cannot open it.
bool ProbeNode(const std::string& path, std::string* name, std::string* caps) {
    GstElement* source = gst_element_factory_make("v4l2src", nullptr);
    if (source == nullptr)
        return false;
    gst_object_ref_sink(source);
    g_object_set(source, "device", path.c_str(), nullptr);
    bool opened = gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    if (opened) {
        gchar* card = nullptr;
        g_object_get(source, "device-name", &card, nullptr);
        *name = card != nullptr ? card : path;
        g_free(card);
        GstPad* pad = gst_element_get_static_pad(source, "src");
        GstCaps* offered = gst_pad_query_caps(pad, nullptr);
        gchar* text = gst_caps_to_string(offered);
        *caps = text;
        opened = !gst_caps_is_empty(offered) && !gst_caps_is_any(offered);
        g_free(text);
        gst_caps_unref(offered);
        gst_object_unref(pad);
    }
    gst_element_set_state(source, GST_STATE_NULL);
    gst_object_unref(source);
    return opened;
}

// A node the user may not open (EACCES): the announcement says so instead of hiding it.
bool DeniedNode(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

}  // namespace

int AddV4l2Nodes(const std::string& nodes) {
    if (!RegisterFakeCameraPlugin())
        return 0;
    HideOtherDeviceProviders();
    int added = 0;
    for (const std::string& path : NodePaths(nodes)) {
        if (!IsCharacterDevice(path))
            continue;
        FakeCameraSpec camera;
        camera.path = path;
        camera.element = "v4l2src";
        if (!ProbeNode(path, &camera.name, &camera.caps)) {
            if (!DeniedNode(path))
                continue;
            camera.name = "Video device " + path + " (no access)";
            camera.caps = kUnknownCaps;
        }
        if (AddFakeCamera(camera))
            ++added;
    }
    return added;
}

}  // namespace orvx
