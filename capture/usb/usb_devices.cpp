// UsbCapture: the device list through the GStreamer device monitor, binding a device, and
// the device's formats.
#include <gst/gst.h>

#include <optional>

#include "base/text.h"
#include "capture/usb/usb_capture.h"
#include "capture/usb/usb_current_format.h"

namespace orvx {
namespace {

// Owns a list from gst_device_monitor_get_devices: destruction unrefs every device and frees the
// list, so early returns from the loops below still release it.
struct DeviceList {
    GList* items = nullptr;
    ~DeviceList() { g_list_free_full(items, gst_object_unref); }
};

}  // namespace

bool UsbCapture::EnsureMonitor() {
    // The monitor is created and filtered to video sources once; the sync handler is installed on
    // its bus before the monitor starts, so messages posted while it starts already reach
    // OnMonitorMessage.
    if (monitor_ == nullptr) {
        monitor_ = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor_, "Video/Source", nullptr);
        GstBus* bus = gst_device_monitor_get_bus(monitor_);
        gst_bus_set_sync_handler(bus, &UsbCapture::OnMonitorMessage, this, nullptr);
        gst_object_unref(bus);
    }
    return StartDeviceWatch();
}

bool UsbCapture::StartDeviceWatch() {
    // EnsureMonitor and StartDeviceWatch call each other: the one reached with no monitor creates
    // it, and the other then starts it, so either may be called first.
    if (monitor_ == nullptr)
        return EnsureMonitor();
    if (monitorStarted_)
        return true;
    // The monitor announces the devices already present as additions while it starts; those
    // are not arrivals, so the watch is armed only afterwards.
    monitorStarted_ = gst_device_monitor_start(monitor_);
    // A failed start leaves monitorStarted_ false, so the next call tries again.
    if (!monitorStarted_)
        return false;
    // The paths present right after the start are recorded under presentLock_ before watchArmed_
    // is set.
    DeviceList present{gst_device_monitor_get_devices(monitor_)};
    std::lock_guard guard(presentLock_);
    for (GList* item = present.items; item != nullptr; item = item->next) {
        presentPaths_.insert(DevicePathOf(GST_DEVICE(item->data)));
    }
    watchArmed_ = true;
    return true;
}

UsbResult UsbCapture::EnumerateDevices() {
    devices.clear();
    deviceCount = 0;
    if (!EnsureMonitor())
        return kUsbFailed;
    DeviceList list{gst_device_monitor_get_devices(monitor_)};
    // An empty list gives kUsbNotFound, with devices and deviceCount already cleared.
    if (list.items == nullptr)
        return kUsbNotFound;
    int32_t index = 0;
    for (GList* item = list.items; item != nullptr; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        GstStructure* properties = gst_device_get_properties(device);
        if (properties == nullptr)
            continue;
        CaptureDevice entry;
        entry.devicePath = AnsiToWide(PathFromProperties(properties));
        gst_structure_free(properties);
        gchar* name = gst_device_get_display_name(device);
        // Devices without a display name are still stored under their index but are not counted in
        // deviceCount.
        if (name != nullptr && *name != '\0') {
            entry.friendlyName = AnsiToWide(name);
            ++deviceCount;
        }
        g_free(name);
        devices[index++] = std::move(entry);
    }
    // kUsbNothingMore is returned once the whole list has been walked.
    return kUsbNothingMore;
}

UsbResult UsbCapture::BindDevice(int32_t index, GstElement** filter) {
    if (filter == nullptr)
        return kUsbMissingInput;
    if (!EnsureMonitor())
        return kUsbFailed;
    DeviceList list{gst_device_monitor_get_devices(monitor_)};
    if (list.items == nullptr)
        return kUsbNotFound;
    const auto stored = devices.find(index);
    // If EnumerateDevices stored an entry at index, the device is found by its path, which stays
    // the same when devices come and go between the calls; otherwise index is taken as a position
    // in the monitor's list.
    const bool byPath = stored != devices.end();
    const std::string storedPath = byPath ? WideToAnsi(stored->second.devicePath) : "";
    int32_t position = 0;
    for (GList* item = list.items; item != nullptr; item = item->next, ++position) {
        GstDevice* device = GST_DEVICE(item->data);
        GstStructure* properties = gst_device_get_properties(device);
        if (properties == nullptr)
            continue;
        const std::string path = PathFromProperties(properties);
        gst_structure_free(properties);
        const bool matches = byPath ? (!path.empty() && path == storedPath) : position == index;
        if (!matches)
            continue;
        GstElement* element = gst_device_create_element(device, "Video Filter");
        if (element == nullptr)
            return kUsbElementMissing;
        *filter = GST_ELEMENT(gst_object_ref_sink(element));
        if (boundDevice_ != nullptr)
            gst_object_unref(boundDevice_);
        boundDevice_ = GST_DEVICE(gst_object_ref(device));
        return kUsbOk;
    }
    return kUsbNothingMore;
}

void UsbCapture::EnumerateFormats() {
    if (boundDevice_ == nullptr)
        return;
    GstCaps* caps = gst_device_get_caps(boundDevice_);
    const std::vector<UsbCapability> capabilities = CapabilitiesFromCaps(caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    // The capability that matches the format the camera holds is marked current; formats keeps the
    // first capability for each label, since try_emplace never replaces one.
    const size_t current =
        CurrentCapabilityIndex(capabilities, ReadCurrentCameraFormat(DevicePathOf(boundDevice_)));
    for (size_t i = 0; i < capabilities.size(); ++i) {
        VideoFormat format = capabilities[i].format;
        format.isCurrent = i == current;
        formats.try_emplace(UsbFormatLabel(format), format);
        if (i == current) {
            currentWidth = format.width;
            currentHeight = format.height;
        }
    }
}

UsbResult UsbCapture::ApplyFormat(const std::u16string& label) {
    if (boundDevice_ == nullptr)
        return kUsbNotFound;
    const auto wanted = formats.find(label);
    const std::optional<VideoFormat> entry =
        wanted != formats.end() ? std::optional(wanted->second) : std::nullopt;
    GstCaps* caps = gst_device_get_caps(boundDevice_);
    std::vector<UsbCapability> capabilities = CapabilitiesFromCaps(caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    // An exact match anywhere in the list wins over a loose one listed earlier: a camera whose
    // rates come as a range lists one capability per rate at the same size.
    UsbCapability* exact = nullptr;
    UsbCapability* loose = nullptr;
    for (UsbCapability& capability : capabilities) {
        VideoFormat format = capability.format;
        format.isCurrent = true;
        // Labels not yet in formats are added as the list is walked.
        formats.try_emplace(UsbFormatLabel(format), format);
        if (!entry)
            continue;
        // The exact match compares size, bit count and both rates but not subtype; the loose match
        // compares size and subtype only, and each keeps the first capability it meets.
        if (exact == nullptr && format.height == entry->height && format.width == entry->width &&
            format.bitCount == entry->bitCount && format.fps == entry->fps &&
            format.maxFps == entry->maxFps) {
            exact = &capability;
        }
        if (loose == nullptr && format.width == entry->width && format.height == entry->height &&
            format.subtype == entry->subtype) {
            loose = &capability;
        }
    }
    UsbCapability* match = exact != nullptr ? exact : loose;
    if (match == nullptr)
        return kUsbNotFound;
    chosen_.devicePath = DevicePathOf(boundDevice_);
    chosen_.label = UsbFormatLabel(match->format);
    chosen_.caps = std::move(match->caps);
    // A loose match is still chosen but returns kUsbNothingMore and leaves currentWidth and
    // currentHeight unchanged; only an exact match returns kUsbOk.
    if (exact == nullptr)
        return kUsbNothingMore;
    currentWidth = entry->width;
    currentHeight = entry->height;
    return kUsbOk;
}

// The device's current format: the one applied to it last, else the one the camera holds now
// (see usb_current_format.h), else its first capability.
void UsbCapture::ChooseDefaultFormat() {
    const std::string path = DevicePathOf(boundDevice_);
    // remembered_ is used only for the same device path, and its caps are copied so that
    // remembered_ keeps its own.
    if (remembered_.caps && remembered_.devicePath == path) {
        chosen_.devicePath = path;
        chosen_.label = remembered_.label;
        chosen_.caps.reset(gst_caps_copy(remembered_.caps.get()));
        return;
    }
    GstCaps* caps = gst_device_get_caps(boundDevice_);
    std::vector<UsbCapability> capabilities = CapabilitiesFromCaps(caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    // With no capabilities, chosen_ is left as it was.
    if (capabilities.empty())
        return;
    // CurrentCapabilityIndex gives 0 when the camera reports no format, so the first capability is
    // used.
    UsbCapability& current =
        capabilities[CurrentCapabilityIndex(capabilities, ReadCurrentCameraFormat(path))];
    chosen_.devicePath = path;
    chosen_.label = UsbFormatLabel(current.format);
    chosen_.caps = std::move(current.caps);
}

}  // namespace orvx
