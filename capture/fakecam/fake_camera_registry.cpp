// The fake cameras present in this process, the started providers that announce them and the
// streaming elements that must hear of an unplug. One private mutex guards the three lists; it
// is never held while calling into GStreamer, because announcing a device runs the monitors'
// bus handlers.
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "capture/fakecam/fake_camera_internal.h"

namespace orvx {
namespace fakecam {
namespace {

// Process-wide state behind one mutex. Every function below takes lock before touching a field and
// copies out what it needs, so the lists may change while GStreamer calls are in flight.
struct Registry {
    std::mutex lock;
    // Set only by RegisterFakeCameraPlugin; AddFakeCamera refuses every camera while it is false.
    bool pluginRegistered = false;
    std::vector<FakeCameraSpec> cameras;
    // Started providers (not owned) with the paths each has announced. Kept here because a
    // provider's own device list cannot be read while it is starting.
    std::vector<std::pair<GstDeviceProvider*, std::set<std::string>>> providers;
    std::vector<std::pair<GstElement*, std::string>> sources;  // streaming, not owned
    std::map<std::string, std::deque<uint64_t>> pictures;      // by camera path
};

// Per-path cap on the picture log: past it, each new digest pushes out the oldest.
constexpr size_t kMaxLoggedPictures = 100000;

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // never destroyed: providers outlive main()
    return *registry;
}

gboolean InitPlugin(GstPlugin* plugin) {
    // The source is registered at GST_RANK_NONE, so only a lookup by its name, as CreateElement
    // does, makes one. Both registrations must succeed for the plugin to load.
    return gst_element_register(plugin, kElementName, GST_RANK_NONE, SourceGetType()) &&
           gst_device_provider_register(plugin, kProviderName, GST_RANK_PRIMARY, ProviderGetType());
}

// Scans the provider's own device list for device.path equal to path. On the first match it stores
// a new reference in *found for the caller to drop, and it releases the list's references in every
// case.
bool FindDevice(GstDeviceProvider* provider, const std::string& path, GstDevice** found) {
    bool has = false;
    GList* devices = gst_device_provider_get_devices(provider);
    for (GList* item = devices; item != nullptr; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        GstStructure* properties = gst_device_get_properties(device);
        const gchar* value =
            properties != nullptr ? gst_structure_get_string(properties, "device.path") : nullptr;
        if (!has && value != nullptr && path == value) {
            has = true;
            *found = GST_DEVICE(gst_object_ref(device));
        }
        if (properties != nullptr)
            gst_structure_free(properties);
    }
    g_list_free_full(devices, gst_object_unref);
    return has;
}

// Marks camera as announced by provider; true when it was not announced yet.
bool MarkAnnounced(Registry& r, GstDeviceProvider* provider, const std::string& path) {
    // Also returns false when the provider is not tracked, so an untracked provider is never asked
    // to announce.
    for (auto& [p, paths] : r.providers) {
        if (p == provider)
            return paths.insert(path).second;
    }
    return false;
}

// A caps string takes precedence over the capability list and must parse to caps that are neither
// empty nor ANY. Without one, the list must be non-empty, and each entry needs positive sizes, at
// least one rate and a known format. An element, when named, must have an installed factory.
bool IsValid(const FakeCameraSpec& camera) {
    if (camera.path.empty())
        return false;
    if (!camera.element.empty()) {
        GstElementFactory* factory = gst_element_factory_find(camera.element.c_str());
        if (factory == nullptr)
            return false;
        gst_object_unref(factory);
    }
    if (!camera.caps.empty()) {
        GstCaps* caps = gst_caps_from_string(camera.caps.c_str());
        const bool usable = caps != nullptr && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps);
        if (caps != nullptr)
            gst_caps_unref(caps);
        return usable;
    }
    if (camera.capabilities.empty())
        return false;
    for (const FakeCapability& c : camera.capabilities) {
        if (c.width <= 0 || c.height <= 0 || c.rates.empty())
            return false;
        // MJPG is let through by hand because CameraCaps turns it into image/jpeg, not a raw video
        // format.
        if (c.format != "MJPG" &&
            gst_video_format_from_string(c.format.c_str()) == GST_VIDEO_FORMAT_UNKNOWN) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<FakeCameraSpec> FindCamera(const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // Returns a copy, so the spec stays usable after the lock is released or the camera is
    // removed.
    for (const FakeCameraSpec& camera : r.cameras) {
        if (camera.path == path)
            return camera;
    }
    return std::nullopt;
}

GstCaps* CameraCaps(const FakeCameraSpec& camera) {
    // An unparsable caps string yields empty caps rather than null, so callers always get a
    // reference to unref.
    if (!camera.caps.empty()) {
        GstCaps* given = gst_caps_from_string(camera.caps.c_str());
        return given != nullptr ? given : gst_caps_new_empty();
    }
    GstCaps* caps = gst_caps_new_empty();
    // Each capability becomes one structure. YUY2 640x480 with rates 30/1 and 15/1 gives
    // video/x-raw, format=YUY2, width=640, height=480, pixel-aspect-ratio=1/1, framerate={30/1,
    // 15/1}; MJPG gives image/jpeg with the same fields.
    for (const FakeCapability& c : camera.capabilities) {
        GstStructure* s = c.format == "MJPG"
                              ? gst_structure_new_empty("image/jpeg")
                              : gst_structure_new("video/x-raw", "format", G_TYPE_STRING,
                                                  c.format.c_str(), nullptr);
        gst_structure_set(s, "width", G_TYPE_INT, c.width, "height", G_TYPE_INT, c.height,
                          "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        GValue rates = G_VALUE_INIT;
        // A single rate is set as a plain fraction rather than a one-element list.
        if (c.rates.size() == 1) {
            g_value_init(&rates, GST_TYPE_FRACTION);
            gst_value_set_fraction(&rates, c.rates[0].first, c.rates[0].second);
        } else {
            g_value_init(&rates, GST_TYPE_LIST);
            for (const auto& [numerator, denominator] : c.rates) {
                GValue rate = G_VALUE_INIT;
                g_value_init(&rate, GST_TYPE_FRACTION);
                gst_value_set_fraction(&rate, numerator, denominator);
                gst_value_list_append_and_take_value(&rates, &rate);
            }
        }
        gst_structure_take_value(s, "framerate", &rates);
        gst_caps_append_structure(caps, s);
    }
    return caps;
}

void LogPicture(const std::string& path, uint64_t digest) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::deque<uint64_t>& log = r.pictures[path];
    log.push_back(digest);
    if (log.size() > kMaxLoggedPictures)
        log.pop_front();
}

void TrackSource(GstElement* source, const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    r.sources.emplace_back(source, path);
}

void UntrackSource(GstElement* source) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::erase_if(r.sources, [source](const auto& entry) { return entry.first == source; });
}

void TrackProvider(GstDeviceProvider* provider) {
    std::vector<FakeCameraSpec> cameras;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        // The new provider starts with an empty announced set, so MarkAnnounced succeeds for every
        // camera present and all of them are copied out.
        r.providers.emplace_back(provider, std::set<std::string>{});
        for (const FakeCameraSpec& camera : r.cameras) {
            if (MarkAnnounced(r, provider, camera.path))
                cameras.push_back(camera);
        }
    }
    // This runs outside the lock. device_add runs the monitors' bus handlers, and one that creates
    // an element would reach CreateElement and FindCamera, which take the same non-recursive
    // mutex.
    for (const FakeCameraSpec& camera : cameras) {
        gst_device_provider_device_add(provider, NewDevice(camera));
    }
}

void UntrackProvider(GstDeviceProvider* provider) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    // Removes every entry for the provider, along with the paths it announced.
    std::erase_if(r.providers, [provider](const auto& entry) { return entry.first == provider; });
}

}  // namespace fakecam

using namespace fakecam;

bool RegisterFakeCameraPlugin() {
    // Registration runs GObject's type and class initialisation, which takes GLib's own locks:
    // it happens once, outside the registry's lock.
    static const bool registered = [] {
        // The lambda runs once, the first time through, and later calls reuse its result. gst_init
        // is called only when GStreamer was not initialised already.
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "orvxfakecam",
                                          "Fake USB cameras for ORVX", InitPlugin, "1.0",
                                          "Proprietary", "orvx", "orvx",
                                          "https://orvx.invalid/") != FALSE;
    }();
    if (registered) {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        r.pluginRegistered = true;
    }
    return registered;
}

// Lowers every other installed device provider to GST_RANK_NONE, leaving only this plugin's
// provider ranked, so lookups that take providers by rank find only the fake cameras.
void HideOtherDeviceProviders() {
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GList* factories =
        gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_DEVICE_PROVIDER_FACTORY);
    for (GList* item = factories; item != nullptr; item = item->next) {
        auto* feature = GST_PLUGIN_FEATURE(item->data);
        if (g_strcmp0(gst_plugin_feature_get_name(feature), kProviderName) != 0) {
            gst_plugin_feature_set_rank(feature, GST_RANK_NONE);
        }
    }
    gst_plugin_feature_list_free(factories);
}

bool AddFakeCamera(const FakeCameraSpec& camera) {
    std::vector<GstDeviceProvider*> providers;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        // Refuses before the plugin is registered, for an invalid spec and for a path already
        // present; nothing is announced in those cases.
        if (!r.pluginRegistered || !IsValid(camera))
            return false;
        for (const FakeCameraSpec& present : r.cameras) {
            if (present.path == camera.path)
                return false;
        }
        r.cameras.push_back(camera);
        // A camera re-added under an old path starts with an empty picture log.
        r.pictures.erase(camera.path);
        for (auto& [p, paths] : r.providers) {
            // Only providers that have not yet announced this path get it. Each is held by a
            // reference so it stays alive until the announcement below is done, even if it stops
            // meanwhile.
            if (paths.insert(camera.path).second) {
                providers.push_back(GST_DEVICE_PROVIDER(gst_object_ref(p)));
            }
        }
    }
    for (GstDeviceProvider* p : providers) {
        gst_device_provider_device_add(p, NewDevice(camera));
        gst_object_unref(p);
    }
    return true;
}

bool RemoveFakeCamera(const std::string& path) {
    std::vector<GstDeviceProvider*> providers;
    std::vector<GstElement*> sources;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        // erase_if reports how many specs were removed; zero means the path was unknown and
        // nothing is signalled.
        const auto erased = std::erase_if(
            r.cameras, [&path](const FakeCameraSpec& camera) { return camera.path == path; });
        if (erased == 0)
            return false;
        for (auto& [p, paths] : r.providers) {
            // Only providers that announced the path hear of its removal. Their announced set
            // forgets it, so a later AddFakeCamera announces it again.
            if (paths.erase(path) > 0)
                providers.push_back(GST_DEVICE_PROVIDER(gst_object_ref(p)));
        }
        for (const auto& [source, sourcePath] : r.sources) {
            if (sourcePath == path)
                sources.push_back(GST_ELEMENT(gst_object_ref(source)));
        }
    }
    // The streaming elements hear of it first, the monitors after, as with a real unplug.
    for (GstElement* source : sources) {
        MarkSourceUnplugged(source);
        gst_object_unref(source);
    }
    for (GstDeviceProvider* p : providers) {
        // The registry keeps no device objects, so the device is found again by path in the
        // provider's own list. If the provider no longer lists it, nothing is removed.
        GstDevice* device = nullptr;
        if (FindDevice(p, path, &device)) {
            gst_device_provider_device_remove(p, device);
            gst_object_unref(device);
        }
        gst_object_unref(p);
    }
    return true;
}

void RemoveAllFakeCameras() {
    // Iterates a copy from FakeCameras, so RemoveFakeCamera can change the registry during the
    // loop.
    for (const FakeCameraSpec& camera : FakeCameras())
        RemoveFakeCamera(camera.path);
}

std::vector<uint64_t> FakeCameraPictures(const std::string& path) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const auto found = r.pictures.find(path);
    if (found == r.pictures.end())
        return {};
    // Returns a copy, oldest digest first; it is empty for a path that never logged a picture.
    return {found->second.begin(), found->second.end()};
}

uint64_t PictureDigest(const uint8_t* data, size_t size) {
    // Folds in each byte by XOR and then a multiply, so equal pictures give equal digests and byte
    // order matters. An empty picture returns the starting constant.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::vector<FakeCameraSpec> FakeCameras() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    return r.cameras;
}

FakeCameraSpec StandardFakeCamera(int number) {
    FakeCameraSpec camera;
    camera.name = "ORVX Fake Camera";
    // The number only sets the path suffix: 3 gives /dev/orvx-fake-video3. Distinct numbers are
    // needed because AddFakeCamera rejects a repeated path.
    camera.path = "/dev/orvx-fake-video" + std::to_string(number);
    camera.capabilities = {
        {"MJPG", 1280, 720, {{30, 1}, {15, 1}}}, {"MJPG", 640, 480, {{30, 1}, {15, 1}}},
        {"YUY2", 640, 480, {{30, 1}, {15, 1}}},  {"YUY2", 320, 240, {{30000, 1001}}},
        {"NV12", 640, 480, {{30, 1}}},
    };
    return camera;
}

int RegisterFakeCamerasFromEnvironment() {
    const char* nodes = std::getenv("ORVX_V4L2_DEVICES");
    // The result of AddV4l2Nodes starts the total and is returned whenever the fake-camera part is
    // skipped.
    const int v4l2Nodes = nodes != nullptr && *nodes != '\0' ? AddV4l2Nodes(nodes) : 0;
    const char* value = std::getenv("ORVX_FAKE_CAMERAS");
    if (value == nullptr || *value == '\0')
        return v4l2Nodes;
    char* end = nullptr;
    // The count must be a whole decimal string from 1 to 16. "3" adds /dev/orvx-fake-video1
    // through video3, while "3x", "0" or "17" add none.
    const long count = std::strtol(value, &end, 10);
    if (*end != '\0' || count < 1 || count > 16)
        return v4l2Nodes;
    if (!RegisterFakeCameraPlugin())
        return v4l2Nodes;
    HideOtherDeviceProviders();
    int added = v4l2Nodes;
    // Each camera that AddFakeCamera accepts adds one, so the result is the V4L2 count plus the
    // fake cameras actually added.
    for (int n = 1; n <= count; ++n) {
        if (AddFakeCamera(StandardFakeCamera(n)))
            ++added;
    }
    return added;
}

}  // namespace orvx
