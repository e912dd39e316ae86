// The fake cameras behave like v4l2 cameras seen through the device monitor.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "capture/fakecam/fake_cameras.h"

namespace orvx {
namespace {

// Every test starts with no fake cameras and a started monitor that reports only "Video/Source"
// devices. TearDown stops any pipeline still held in pipeline before it stops the monitor and
// removes the cameras, so the next test starts empty.
class FakeCameraDevices : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(RegisterFakeCameraPlugin());
        HideOtherDeviceProviders();
    }
    void SetUp() override {
        // Cameras are removed before the monitor starts, so cameras left by an earlier test or
        // added from the environment are not among the devices the monitor reports.
        RemoveAllFakeCameras();
        monitor = gst_device_monitor_new();
        gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
        ASSERT_TRUE(gst_device_monitor_start(monitor));
    }
    void TearDown() override {
        // pipeline is non-null only when Play ran and the test did not clear it itself. The format
        // test clears it after each row.
        if (pipeline != nullptr) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        // The pipeline is already in NULL here, before its cameras are removed. Removing a camera
        // while it streams raises a read error, as the unplug test shows.
        gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
        RemoveAllFakeCameras();
    }

    // gst_device_monitor_get_devices hands back referenced devices. Only the list is freed, so
    // each GstDevice keeps a reference that the caller must drop with gst_object_unref.
    std::vector<GstDevice*> Devices() {
        std::vector<GstDevice*> list;
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* item = devices; item != nullptr; item = item->next) {
            list.push_back(GST_DEVICE(item->data));
        }
        g_list_free(devices);
        return list;  // the caller unrefs
    }

    // camera ! capsfilter(caps) ! appsink, playing; the appsink is returned.
    GstElement* Play(GstDevice* device, const char* caps) {
        // The pipeline is kept in the fixture so that TearDown can stop it. A test that plays a
        // second time must first set it to NULL, unref it and reset it to nullptr.
        pipeline = gst_pipeline_new("test");
        GstElement* camera = gst_device_create_element(device, "camera");
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement* sink = gst_element_factory_make("appsink", "sink");
        // The capsfilter takes its own reference to the caps, so the parsed caps are released at
        // once.
        GstCaps* parsed = gst_caps_from_string(caps);
        g_object_set(filter, "caps", parsed, nullptr);
        gst_caps_unref(parsed);
        gst_bin_add_many(GST_BIN(pipeline), camera, filter, sink, nullptr);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
        // return void.
        EXPECT_TRUE(gst_element_link_many(camera, filter, sink, nullptr));
        // Both an ASYNC and a SUCCESS state change pass. Whether frames flow is checked by the
        // later pull, which has its own timeout.
        EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        return sink;
    }

    // The first message of one of the types within 10 s, or nullptr.
    static GstMessage* WaitFor(GstBus* bus, GstMessageType types) {
        // 10 * GST_SECOND is 10 000 000 000 ns. A timeout gives nullptr, and a returned message
        // belongs to the caller.
        return gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, types);
    }

    GstDeviceMonitor* monitor = nullptr;
    GstElement* pipeline = nullptr;
};

TEST_F(FakeCameraDevices, AnnouncesCamerasWithNamePathAndCapabilities) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    auto devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    gchar* name = gst_device_get_display_name(devices[0]);
    EXPECT_STREQ(name, "ORVX Fake Camera");
    g_free(name);
    EXPECT_TRUE(gst_device_has_classes(devices[0], "Video/Source"));
    GstStructure* properties = gst_device_get_properties(devices[0]);
    EXPECT_STREQ(gst_structure_get_string(properties, "device.path"), "/dev/orvx-fake-video1");
    gst_structure_free(properties);
    GstCaps* caps = gst_device_get_caps(devices[0]);
    // There is one caps structure per capability entry of the spec, and the first of them is JPEG.
    EXPECT_EQ(gst_caps_get_size(caps), StandardFakeCamera(1).capabilities.size());
    EXPECT_TRUE(gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg"));
    gst_caps_unref(caps);
    for (GstDevice* d : devices)
        gst_object_unref(d);
}

TEST_F(FakeCameraDevices, RefusesInvalidAndDuplicateCameras) {
    FakeCameraSpec camera = StandardFakeCamera(1);
    ASSERT_TRUE(AddFakeCamera(camera));
    // The same spec added a second time is refused as a duplicate. Each bad spec after it breaks
    // one rule: no rates, an unknown format, or an empty path.
    EXPECT_FALSE(AddFakeCamera(camera));
    FakeCameraSpec bad = StandardFakeCamera(2);
    bad.capabilities[0].rates.clear();
    EXPECT_FALSE(AddFakeCamera(bad));
    bad = StandardFakeCamera(3);
    bad.capabilities[0].format = "NOT-A-FORMAT";
    EXPECT_FALSE(AddFakeCamera(bad));
    bad = StandardFakeCamera(4);
    bad.path.clear();
    EXPECT_FALSE(AddFakeCamera(bad));
    // Of the five additions, only the first camera remains.
    EXPECT_EQ(orvx::FakeCameras().size(), 1u);
    EXPECT_FALSE(RemoveFakeCamera("/dev/none"));
}

// In the NV12 row the caps give no size, so the expected width of 640 is the one the camera
// settles on.
TEST_F(FakeCameraDevices, DeliversTheFormatTheCapsfilterAfterItChooses) {
    const struct {
        const char* caps;
        const char* media;
        int width;
    } rows[] = {
        {"image/jpeg,width=640,height=480", "image/jpeg", 640},
        {"video/x-raw,format=YUY2,width=320,height=240", "video/x-raw", 320},
        {"video/x-raw,format=NV12", "video/x-raw", 640},
    };
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caps);
        auto devices = Devices();
        ASSERT_EQ(devices.size(), 1u);
        GstElement* sink = Play(devices[0], row.caps);
        // The device is released once its element exists. Each row fetches the device again
        // through Devices().
        gst_object_unref(devices[0]);
        GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline), "camera");
        // The created element is a bin whose "src" pad is a ghost pad, so it is the bin that links
        // to the capsfilter.
        EXPECT_TRUE(GST_IS_BIN(camera));
        GstPad* pad = gst_element_get_static_pad(camera, "src");
        EXPECT_TRUE(GST_IS_GHOST_PAD(pad));
        gst_object_unref(pad);
        gst_object_unref(camera);
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        ASSERT_NE(sample, nullptr);
        const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        EXPECT_TRUE(gst_structure_has_name(s, row.media));
        int width = 0;
        EXPECT_TRUE(gst_structure_get_int(s, "width", &width));
        EXPECT_EQ(width, row.width);
        gst_sample_unref(sample);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        // The pipeline is reset so that the next row's Play and TearDown never touch the freed
        // pipeline.
        pipeline = nullptr;
    }
}

// True when a marker segment before the start of scan is a Huffman table (DHT).
bool HasHuffmanTables(const uint8_t* p, size_t size) {
    // The scan starts after the two SOI bytes. Each segment's big-endian length counts its own two
    // length bytes, so the next marker lies at pos + 2 + length. For example, FF E0 00 10 at 2
    // leads to 2 + 2 + 16 = 20. The scan stops at SOS (FF DA), at a byte other than FF, or when
    // fewer than four bytes are left.
    for (size_t pos = 2; pos + 4 <= size && p[pos] == 0xFF && p[pos + 1] != 0xDA;
         pos += 2 + ((size_t{p[pos + 2]} << 8) | p[pos + 3])) {
        // C4 is the DHT marker.
        if (p[pos + 1] == 0xC4)
            return true;
    }
    return false;
}

TEST_F(FakeCameraDevices, AlterAndLogTheirPicturesLikeUsbCameras) {
    FakeCameraSpec camera = StandardFakeCamera(1);
    camera.omitHuffmanTables = true;
    camera.paddingBytes = 23;
    camera.logPictures = true;
    ASSERT_TRUE(AddFakeCamera(camera));
    auto devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    GstElement* sink = Play(devices[0], "image/jpeg,width=640,height=480");
    gst_object_unref(devices[0]);
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    ASSERT_NE(sample, nullptr);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ));
    ASSERT_GT(map.size, 100u);
    EXPECT_EQ(map.data[0], 0xFF);
    EXPECT_EQ(map.data[1], 0xD8);
    EXPECT_FALSE(HasHuffmanTables(map.data, map.size));
    // The picture ends where the 23 padding bytes begin. In a 5000-byte buffer, EOI sits at 4975
    // and 4976, and bytes 4977 to 4999 are zero.
    const size_t picture = map.size - camera.paddingBytes;
    EXPECT_EQ(map.data[picture - 2], 0xFF);
    EXPECT_EQ(map.data[picture - 1], 0xD9);
    EXPECT_EQ(std::vector<uint8_t>(map.data + picture, map.data + map.size),
              std::vector<uint8_t>(camera.paddingBytes, 0));
    // The logged digest covers the picture without its padding, so the padded buffer must be cut
    // before it is hashed.
    const std::vector<uint64_t> logged = FakeCameraPictures(camera.path);
    EXPECT_NE(std::find(logged.begin(), logged.end(), PictureDigest(map.data, picture)),
              logged.end());
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    gst_sample_unref(sample);
}

TEST_F(FakeCameraDevices, AdvertiseRangesAndListsGivenAsCaps) {
    FakeCameraSpec camera = StandardFakeCamera(1);
    // With no capability entries, the caps string alone says what the camera advertises.
    camera.capabilities.clear();
    camera.caps =
        "video/x-raw,format=YUY2,width=[ 160, 1280 ],height=[ 120, 720 ],"
        "framerate=[ 5/1, 30/1 ]";
    ASSERT_TRUE(AddFakeCamera(camera));
    FakeCameraSpec unparsable = StandardFakeCamera(2);
    unparsable.caps = "not caps at all ,,,";
    // The unparsable camera is refused, and the camera added before it stays the only device.
    EXPECT_FALSE(AddFakeCamera(unparsable));
    auto devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    GstCaps* caps = gst_device_get_caps(devices[0]);
    const GValue* width = gst_structure_get_value(gst_caps_get_structure(caps, 0), "width");
    EXPECT_TRUE(GST_VALUE_HOLDS_INT_RANGE(width));
    gst_caps_unref(caps);
    // A size inside the range is delivered.
    GstElement* sink = Play(devices[0], "video/x-raw,width=800,height=600,framerate=10/1");
    gst_object_unref(devices[0]);
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    ASSERT_NE(sample, nullptr);
    int delivered = 0;
    EXPECT_TRUE(gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0),
                                      "width", &delivered));
    EXPECT_EQ(delivered, 800);
    gst_sample_unref(sample);
}

TEST_F(FakeCameraDevices, AnUnpluggedStreamingCameraReportsAReadErrorThenTheMonitorItsRemoval) {
    ASSERT_TRUE(AddFakeCamera(StandardFakeCamera(1)));
    auto devices = Devices();
    ASSERT_EQ(devices.size(), 1u);
    GstElement* sink = Play(devices[0], "video/x-raw,format=YUY2,width=320,height=240");
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    ASSERT_NE(sample, nullptr);
    gst_sample_unref(sample);
    GstBus* monitorBus = gst_device_monitor_get_bus(monitor);
    // Turning flushing on drops the messages already queued. Turning it off again lets the later
    // removal message through.
    gst_bus_set_flushing(monitorBus, TRUE);  // forget the announcements so far
    gst_bus_set_flushing(monitorBus, FALSE);

    ASSERT_TRUE(RemoveFakeCamera("/dev/orvx-fake-video1"));
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* error = WaitFor(bus, GST_MESSAGE_ERROR);
    ASSERT_NE(error, nullptr);
    GError* detail = nullptr;
    gst_message_parse_error(error, &detail, nullptr);
    EXPECT_TRUE(g_error_matches(detail, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ));
    EXPECT_STREQ(detail->message, "Could not read from resource.");
    GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline), "camera");
    // The error comes from the camera bin itself, not from an element inside it.
    EXPECT_EQ(GST_MESSAGE_SRC(error), GST_OBJECT(camera));
    gst_object_unref(camera);
    g_error_free(detail);
    gst_message_unref(error);
    gst_object_unref(bus);

    GstMessage* removed = WaitFor(monitorBus, GST_MESSAGE_DEVICE_REMOVED);
    ASSERT_NE(removed, nullptr);
    gst_message_unref(removed);
    gst_object_unref(monitorBus);
    // The temporary vector holds no devices, so there is nothing to unref.
    EXPECT_TRUE(Devices().empty());

    // The node is gone: a new element of the old device cannot open it.
    GstElement* again = gst_device_create_element(devices[0], nullptr);
    EXPECT_EQ(gst_element_set_state(again, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    gst_element_set_state(again, GST_STATE_NULL);
    gst_object_unref(again);
    gst_object_unref(devices[0]);
}

TEST_F(FakeCameraDevices, AreAddedFromTheEnvironmentOnlyForAValidCount) {
    const struct {
        const char* value;
        int added;
    } rows[] = {{"x", 0}, {"0", 0}, {"17", 0}, {"", 0}, {"3", 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        // Cameras are cleared before every row, so each count covers that row alone.
        RemoveAllFakeCameras();
        setenv("ORVX_FAKE_CAMERAS", row.value, 1);
        EXPECT_EQ(RegisterFakeCamerasFromEnvironment(), row.added);
        EXPECT_EQ(Devices().size(), static_cast<size_t>(row.added));
    }
    // The variable is unset so that it cannot reach later tests.
    unsetenv("ORVX_FAKE_CAMERAS");
    for (GstDevice* d : Devices())
        gst_object_unref(d);
}

}  // namespace
}  // namespace orvx
