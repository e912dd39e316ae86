// The fake camera's element: a bin "videotestsrc is-live=true ! capsfilter [! jpegenc]" behind
// a ghost source pad. The inner chain is built when the element goes to PAUSED, from what the
// element downstream accepts (the engine's format capsfilter), so the format is picked the way
// a v4l2 source picks it.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "capture/fakecam/fake_camera_internal.h"

namespace orvx::fakecam {
namespace {

// Instance layout: GstBin must be the first field so GObject casts between FakeSource and its
// parent bin work.
struct FakeSource {
    GstBin parent;
    // Created in fake_source_init without a target; BuildChain points it at the last element of
    // the chain.
    GstPad* ghostPad;  // owned by the element
    gchar* devicePath;
    // Set once BuildChain succeeds and never cleared, so a later READY_TO_PAUSED reuses the chain
    // instead of adding elements whose fixed names would clash.
    gboolean built;
    // MarkSourceUnplugged moves it from 0 to 1 with compare-and-exchange, so only the first call
    // posts the error.
    gint reported;   // atomic: the loss was reported once
    // Written by whatever thread calls MarkSourceUnplugged and read by FailWhenUnplugged on the
    // streaming thread.
    gint unplugged;  // atomic: buffers fail from now on
};

struct FakeSourceClass {
    GstBinClass parentClass;
};

enum { kPropDevice = 1 };

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Defines fake_source_get_type and fake_source_parent_class, and needs fake_source_class_init and
// fake_source_init.
G_DEFINE_TYPE(FakeSource, fake_source, GST_TYPE_BIN)

FakeSource* AsSource(gpointer object) {
    // Valid because every caller passes the FakeSource instance itself: the element, or self
    // registered as probe data.
    return reinterpret_cast<FakeSource*>(object);
}

// An unplugged camera delivers nothing more: the buffer fails the way a dead device node does.
GstPadProbeReturn FailWhenUnplugged(GstPad*, GstPadProbeInfo* info, gpointer data) {
    FakeSource* self = AsSource(data);
    if (!g_atomic_int_get(&self->unplugged))
        return GST_PAD_PROBE_OK;
    // With GST_PAD_PROBE_HANDLED the probe owns the buffer, so it unrefs it and clears the data.
    // The push from videotestsrc then returns the GST_FLOW_ERROR set here.
    gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
    info->data = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_ERROR;
    return GST_PAD_PROBE_HANDLED;
}

// How the camera alters its encoder's pictures, and where it logs them.
struct PictureRules {
    std::string path;
    bool omitHuffmanTables = false;
    size_t paddingBytes = 0;
    bool logPictures = false;
};

// The picture without its DHT segments (the marker segments before the start of scan are
// walked by their lengths; the scan and what follows are kept as they are).
std::vector<uint8_t> WithoutHuffmanTables(const uint8_t* data, size_t size) {
    // Anything shorter than 4 bytes or not starting with SOI (FF D8) is returned unchanged.
    std::vector<uint8_t> out;
    out.reserve(size);
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return {data, data + size};
    out.insert(out.end(), data, data + 2);
    size_t pos = 2;
    // A non-0xFF byte, the start of scan, a length below 2 or a segment running past the end stops
    // the walk. Everything from pos on is then copied, so no bytes are lost.
    while (pos + 4 <= size && data[pos] == 0xFF) {
        const uint8_t marker = data[pos + 1];
        // The big-endian length counts its own two bytes but not the marker, so a segment spans 2
        // + length bytes. Example: FF D8 FF C4 00 04 AA BB FF DA… skips the 6-byte DHT, stops at
        // DA at pos 8 and yields FF D8 FF DA….
        const size_t length = (size_t{data[pos + 2]} << 8) | data[pos + 3];
        if (marker == 0xDA || length < 2 || pos + 2 + length > size)
            break;
        if (marker != 0xC4)
            out.insert(out.end(), data + pos, data + pos + 2 + length);
        pos += 2 + length;
    }
    out.insert(out.end(), data + pos, data + size);
    return out;
}

// Runs on the encoder's src pad for every JPEG buffer. A buffer that cannot be mapped passes
// through untouched.
GstPadProbeReturn ApplyPictureRules(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const auto* rules = static_cast<const PictureRules*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    std::vector<uint8_t> picture = rules->omitHuffmanTables
                                       ? WithoutHuffmanTables(map.data, map.size)
                                       : std::vector<uint8_t>(map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    // The digest is taken after stripping and before padding.
    if (rules->logPictures)
        LogPicture(rules->path, PictureDigest(picture.data(), picture.size()));
    // With logging as the only rule, the original buffer goes on unchanged.
    if (!rules->omitHuffmanTables && rules->paddingBytes == 0)
        return GST_PAD_PROBE_OK;
    // Zero bytes are appended after the last byte; a 5000-byte picture with paddingBytes 512
    // becomes 5512 bytes.
    picture.resize(picture.size() + rules->paddingBytes, 0);
    GstBuffer* changed = gst_buffer_new_allocate(nullptr, picture.size(), nullptr);
    gst_buffer_fill(changed, 0, picture.data(), picture.size());
    // Flags, timestamps and metas are copied from the original, so downstream timing is unchanged.
    // The probe then swaps its buffer into info in place of the one it unrefs.
    gst_buffer_copy_into(changed, buffer, GST_BUFFER_COPY_METADATA, 0, static_cast<gsize>(-1));
    gst_buffer_unref(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = changed;
    return GST_PAD_PROBE_OK;
}

// The raw caps the test source must produce for the chosen format.
GstCaps* RawCapsFor(const GstCaps* chosen, bool* isJpeg) {
    // Reads only the first structure; chosen is fixated, so it has exactly one.
    const GstStructure* s = gst_caps_get_structure(chosen, 0);
    *isJpeg = gst_structure_has_name(s, "image/jpeg");
    GstCaps* raw = gst_caps_copy(chosen);
    if (*isJpeg) {
        GstStructure* r = gst_caps_get_structure(raw, 0);
        // JPEG is produced by jpegenc from raw I420 of the same size and rate. Example:
        // image/jpeg,width=1280,height=720,framerate=30/1 becomes video/x-raw with those fields
        // plus format=I420. Raw formats are copied unchanged.
        gst_structure_set_name(r, "video/x-raw");
        gst_structure_set(r, "format", G_TYPE_STRING, "I420", nullptr);
    }
    return raw;
}

bool BuildChain(FakeSource* self, const FakeCameraSpec& camera) {
    GstCaps* deviceCaps = CameraCaps(camera);
    // The ghost pad's peer is the downstream format capsfilter; passing the device caps as filter
    // leaves only the formats both sides accept.
    GstCaps* accepted = gst_pad_peer_query_caps(self->ghostPad, deviceCaps);
    gst_caps_unref(deviceCaps);
    if (accepted == nullptr || gst_caps_is_empty(accepted)) {
        if (accepted != nullptr)
            gst_caps_unref(accepted);
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("No format of the camera is accepted."),
                          ("device %s", camera.path.c_str()));
        return false;
    }
    // gst_caps_fixate takes ownership of accepted; both later exits unref chosen.
    GstCaps* chosen = gst_caps_fixate(accepted);
    bool isJpeg = false;
    GstCaps* raw = RawCapsFor(chosen, &isJpeg);

    GstElement* source = gst_element_factory_make("videotestsrc", "source");
    GstElement* filter = gst_element_factory_make("capsfilter", "format");
    GstElement* encoder = isJpeg ? gst_element_factory_make("jpegenc", "encoder") : nullptr;
    if (source == nullptr || filter == nullptr || (isJpeg && encoder == nullptr)) {
        // The elements are still floating, so unref releases them.
        for (GstElement* e : {source, filter, encoder}) {
            if (e != nullptr)
                gst_object_unref(e);
        }
        gst_caps_unref(chosen);
        gst_caps_unref(raw);
        GST_ELEMENT_ERROR(self, CORE, MISSING_PLUGIN, ("A test source element is missing."),
                          (nullptr));
        return false;
    }
    // Parses the string into the enum property, so camera.pattern is a videotestsrc nickname.
    gst_util_set_object_arg(G_OBJECT(source), "pattern", camera.pattern.c_str());
    g_object_set(source, "is-live", TRUE, nullptr);
    g_object_set(filter, "caps", raw, nullptr);
    gst_caps_unref(raw);
    gst_caps_unref(chosen);

    // The bin takes the floating references; from here the elements live and die with the bin.
    gst_bin_add_many(GST_BIN(self), source, filter, nullptr);
    gst_element_link(source, filter);
    GstElement* last = filter;
    if (encoder != nullptr) {
        gst_bin_add(GST_BIN(self), encoder);
        gst_element_link(filter, encoder);
        last = encoder;
    }
    GstPad* sourcePad = gst_element_get_static_pad(source, "src");
    // Placed on the test source's pad, so a failed buffer never reaches capsfilter or the encoder.
    // It gets no destroy notify because the pad belongs to self.
    gst_pad_add_probe(sourcePad, GST_PAD_PROBE_TYPE_BUFFER, FailWhenUnplugged, self, nullptr);
    gst_object_unref(sourcePad);
    // Picture rules apply only to JPEG output, and only when at least one rule is set.
    if (encoder != nullptr &&
        (camera.omitHuffmanTables || camera.paddingBytes > 0 || camera.logPictures)) {
        auto* rules = new PictureRules{camera.path, camera.omitHuffmanTables, camera.paddingBytes,
                                       camera.logPictures};
        GstPad* encoded = gst_element_get_static_pad(encoder, "src");
        gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, ApplyPictureRules, rules,
                          [](gpointer data) { delete static_cast<PictureRules*>(data); });
        gst_object_unref(encoded);
    }
    GstPad* lastPad = gst_element_get_static_pad(last, "src");
    gst_ghost_pad_set_target(GST_GHOST_PAD(self->ghostPad), lastPad);
    gst_object_unref(lastPad);
    // The bin is still in READY here because ChangeState builds the chain before chaining up. The
    // children are synced to READY, and the parent's READY_TO_PAUSED then carries them to PAUSED.
    for (GstElement* e : {source, filter, encoder}) {
        if (e != nullptr)
            gst_element_sync_state_with_parent(e);
    }
    self->built = TRUE;
    return true;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    FakeSource* self = AsSource(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        // A missing path becomes "", which FindCamera is asked for like any other path.
        const std::string path = self->devicePath != nullptr ? self->devicePath : "";
        auto camera = FindCamera(path);
        // The camera is looked up on every READY_TO_PAUSED, so a removed camera fails with the
        // same "Could not open device" text v4l2src gives.
        if (!camera) {
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                              ("Could not open device '%s' for reading and writing.", path.c_str()),
                              ("no fake camera at this path"));
            return GST_STATE_CHANGE_FAILURE;
        }
        if (!self->built && !BuildChain(self, *camera))
            return GST_STATE_CHANGE_FAILURE;
        TrackSource(element, path);
    }
    GstStateChangeReturn result =
        GST_ELEMENT_CLASS(fake_source_parent_class)->change_state(element, transition);
    // Untracked only after the parent has completed its own transition to READY.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        UntrackSource(element);
    return result;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* paramSpec) {
    FakeSource* self = AsSource(object);
    if (id != kPropDevice) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, paramSpec);
        return;
    }
    GST_OBJECT_LOCK(self);
    g_free(self->devicePath);
    // Frees the old string and stores a copy under the object lock; a null value stores null.
    self->devicePath = g_value_dup_string(value);
    GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* paramSpec) {
    FakeSource* self = AsSource(object);
    if (id != kPropDevice) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, paramSpec);
        return;
    }
    GST_OBJECT_LOCK(self);
    // g_value_set_string copies, so the caller's value survives a later SetProperty.
    g_value_set_string(value, self->devicePath);
    GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject* object) {
    FakeSource* self = AsSource(object);
    // UntrackSource runs here as well as at PAUSED_TO_READY, so tracking ends however the
    // element's life ends.
    UntrackSource(GST_ELEMENT(object));
    g_free(self->devicePath);
    G_OBJECT_CLASS(fake_source_parent_class)->finalize(object);
}

void fake_source_class_init(FakeSourceClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    // Property id 1; GObject reserves 0. The default is null.
    g_object_class_install_property(
        objectClass, kPropDevice,
        g_param_spec_string("device", "Device", "Device path of the fake camera", nullptr,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    elementClass->change_state = ChangeState;
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "ORVX fake camera", "Source/Video",
                                          "A test picture that behaves like a USB camera", "ORVX");
}

void fake_source_init(FakeSource* self) {
    // Added in init to match the ALWAYS template, so downstream can link before the chain exists.
    self->ghostPad = gst_ghost_pad_new_no_target("src", GST_PAD_SRC);
    gst_element_add_pad(GST_ELEMENT(self), self->ghostPad);
    self->devicePath = nullptr;
    self->built = FALSE;
    self->reported = 0;
    self->unplugged = 0;
    // Makes the bin count as a source element to its parent bin.
    GST_OBJECT_FLAG_SET(self, GST_ELEMENT_FLAG_SOURCE);
}

}  // namespace

// Exposes the type outside the unnamed namespace, so it can be registered elsewhere.
GType SourceGetType() {
    return fake_source_get_type();
}

void MarkSourceUnplugged(GstElement* source) {
    // Precondition: source must be a FakeSource.
    FakeSource* self = AsSource(source);
    // The resource error goes first, then buffers fail, as with an unplugged v4l2 device.
    if (!g_atomic_int_compare_and_exchange(&self->reported, 0, 1))
        return;
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not read from resource."),
                      ("the fake camera was unplugged"));
    // Set only after the error is posted, so the buffer failures follow the resource error.
    g_atomic_int_set(&self->unplugged, 1);
}

}  // namespace orvx::fakecam
