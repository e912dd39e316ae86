// The fake cameras' device provider and device objects. The provider can monitor: when a
// device monitor starts it, it announces the cameras present and then every later addition
// and removal (see fake_camera_registry.cpp).
#include <string>

#include "capture/fakecam/fake_camera_internal.h"

namespace orvx::fakecam {
namespace {

// GObject instance structure of the fake device. The parent must stay the first member so that
// GstDevice casts hold, and it adds no state: all a device carries lives in its properties.
struct FakeDevice {
    GstDevice parent;
};
struct FakeDeviceClass {
    GstDeviceClass parentClass;
};

// Generates fake_device_get_type() with GstDevice as parent and wires in fake_device_class_init
// and fake_device_init below.
G_DEFINE_TYPE(FakeDevice, fake_device, GST_TYPE_DEVICE)

std::string DevicePathOf(GstDevice* device) {
    // Reads back the device.path that NewDevice stored. It yields an empty string when the device
    // has no properties or no such field, and frees the copied structure either way.
    std::string path;
    GstStructure* properties = gst_device_get_properties(device);
    if (properties != nullptr) {
        const gchar* value = gst_structure_get_string(properties, "device.path");
        if (value != nullptr)
            path = value;
        gst_structure_free(properties);
    }
    return path;
}

GstElement* CreateElement(GstDevice* device, const gchar* name) {
    // Resolves the path back to its camera spec. A camera naming its own element (such as v4l2src)
    // gets that factory; one naming none, or one removed since its device was announced, gets the
    // plugin's own source.
    const std::string path = DevicePathOf(device);
    const std::optional<FakeCameraSpec> camera = FindCamera(path);
    const std::string factory =
        camera && !camera->element.empty() ? camera->element : std::string(kElementName);
    GstElement* element = gst_element_factory_make(factory.c_str(), name);
    if (element == nullptr)
        return nullptr;
    g_object_set(element, "device", path.c_str(), nullptr);
    return element;
}

void fake_device_class_init(FakeDeviceClass* klass) {
    // gst_device_create_element() dispatches here, so every element made from a fake device goes
    // through the lookup above.
    GST_DEVICE_CLASS(klass)->create_element = CreateElement;
}
void fake_device_init(FakeDevice*) {}

struct FakeProvider {
    GstDeviceProvider parent;
};
struct FakeProviderClass {
    GstDeviceProviderClass parentClass;
};

G_DEFINE_TYPE(FakeProvider, fake_provider, GST_TYPE_DEVICE_PROVIDER)

GList* Probe(GstDeviceProvider*) {
    // Builds a fresh device per current camera. Each floating reference is sunk, so the list owns
    // one full reference per device.
    GList* devices = nullptr;
    for (const FakeCameraSpec& camera : FakeCameras()) {
        devices = g_list_append(devices, gst_object_ref_sink(NewDevice(camera)));
    }
    return devices;
}

gboolean StartProvider(GstDeviceProvider* provider) {
    // Registering the provider announces the cameras already present, and from then on
    // AddFakeCamera and RemoveFakeCamera reach it; TRUE reports that it started.
    TrackProvider(provider);
    return TRUE;
}

void StopProvider(GstDeviceProvider* provider) {
    UntrackProvider(provider);
}

void fake_provider_class_init(FakeProviderClass* klass) {
    GstDeviceProviderClass* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = Probe;
    providerClass->start = StartProvider;
    providerClass->stop = StopProvider;
    gst_device_provider_class_set_static_metadata(providerClass, "ORVX fake camera provider",
                                                  "Source/Video", "Announces fake cameras", "ORVX");
}
void fake_provider_init(FakeProvider*) {}

}  // namespace

GType ProviderGetType() {
    return fake_provider_get_type();
}
GType DeviceGetType() {
    return fake_device_get_type();
}

GstDevice* NewDevice(const FakeCameraSpec& camera) {
    GstCaps* caps = CameraCaps(camera);
    // A V4L2 node carries the properties GStreamer's own V4L2 provider gives its devices.
    const bool v4l2 = camera.element == "v4l2src";
    // device.path is the key that CreateElement and the registry's FindDevice read back to match a
    // device to its camera.
    GstStructure* properties = gst_structure_new(
        "orvx-fake-camera-properties", "device.path", G_TYPE_STRING, camera.path.c_str(),
        "device.api", G_TYPE_STRING, v4l2 ? "v4l2" : "orvx-fake", nullptr);
    if (v4l2) {
        gst_structure_set(properties, "api.v4l2.path", G_TYPE_STRING, camera.path.c_str(), nullptr);
    }
    auto* device = static_cast<GstDevice*>(
        g_object_new(DeviceGetType(), "display-name", camera.name.c_str(), "caps", caps,
                     "device-class", "Video/Source", "properties", properties, nullptr));
    // The device holds its own reference or copy once g_object_new has set the caps and
    // properties, so the local ones are released.
    gst_caps_unref(caps);
    gst_structure_free(properties);
    return device;
}

}  // namespace orvx::fakecam
