// The key a USB camera is remembered by, from a sysfs tree laid out as the kernel lays it out
// for a uvcvideo camera (written under a temporary folder), and from QUERYCAP's answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/usb/usb_identity.h"
#include "tests/core/temp_folder.h"

namespace orvx {
namespace {

namespace fs = std::filesystem;

// Describes the USB device folder that WriteTree lays out for one fake camera.
struct SysfsCamera {
    const char* port;     // "1-2": the USB device folder's name
    const char* vendor;   // idVendor as written, "" for none
    const char* product;  // idProduct
    const char* serial;   // nullptr: no serial file
};

// /sys/devices/pci0000:00/0000:00:14.0/usb1/<port>/<port>:1.0/video4linux/video2 and the class
// links to it, as the kernel makes them.
void WriteTree(const std::string& root, const SysfsCamera& camera, const char* node = "video2") {
    // The interface folder is "<port>:1.0" under the device folder, and the video node folder sits
    // under the interface's video4linux folder.
    const fs::path device = fs::path(root) / "devices/pci0000:00/0000:00:14.0/usb1" / camera.port;
    const fs::path interface = device / (std::string(camera.port) + ":1.0");
    fs::create_directories(interface / "video4linux" / node);
    const auto write = [](const fs::path& path, const std::string& text) {
        std::ofstream(path) << text;
    };
    // An empty vendor string means no idVendor file is written, which is what the "no vendor id"
    // case relies on.
    if (*camera.vendor != '\0')
        write(device / "idVendor", std::string(camera.vendor) + "\n");
    write(device / "idProduct", std::string(camera.product) + "\n");
    if (camera.serial != nullptr)
        write(device / "serial", std::string(camera.serial) + "\n");
    write(device / "devpath", "2\n");
    // The node's device link points at the interface. The files that make up the identity
    // (idVendor, idProduct, serial) are in the folder one level above it.
    fs::create_symlink(interface, interface / "video4linux" / node / "device");
    fs::create_directories(fs::path(root) / "class/video4linux");
    // The class link is named after the node, and that name is what IdentityFromSysfs is given to
    // look up.
    fs::create_symlink(interface / "video4linux" / node,
                       fs::path(root) / "class/video4linux" / node);
}

TEST(UsbIdentity, ComesFromTheUsbDeviceAboveTheVideoNode) {
    struct Case {
        const char* name;
        SysfsCamera camera;
        const char* key;
    };
    // A serial is used when present. A missing or empty serial falls back to the port folder's
    // name. The control byte \x01 is left out of the serial, and a missing or malformed vendor id
    // gives an empty key.
    const Case cases[] = {
        {"serial", {"1-2", "0c45", "6366", "SN0042"}, "usb:0c45:6366:serial=SN0042"},
        {"no serial: the port", {"1-2", "0c45", "6366", nullptr}, "usb:0c45:6366:port=1-2"},
        {"empty serial: the port", {"3-1.4", "1b3f", "2247", ""}, "usb:1b3f:2247:port=3-1.4"},
        {"control bytes left out", {"1-2", "0c45", "6366", "S\x01N"}, "usb:0c45:6366:serial=SN"},
        {"no vendor id: unknown", {"1-2", "", "6366", "SN0042"}, ""},
        {"a vendor id that is no id", {"1-2", "xyz!", "6366", nullptr}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder sysfs;
        WriteTree(sysfs.path(), c.camera);
        EXPECT_EQ(IdentityFromSysfs(sysfs.path(), "video2").key, c.key);
    }
}

// Only the node name differs between the two trees, and the key does not contain it, so a camera
// that reappears as video4 keeps its key.
TEST(UsbIdentity, TheSameCameraOnAnotherNodeHasTheSameKey) {
    test::TempFolder before, after;
    WriteTree(before.path(), {"1-2", "0c45", "6366", "SN0042"}, "video2");
    WriteTree(after.path(), {"1-2", "0c45", "6366", "SN0042"}, "video4");
    EXPECT_EQ(IdentityFromSysfs(before.path(), "video2").key,
              IdentityFromSysfs(after.path(), "video4").key);
}

TEST(UsbIdentity, ANodeReachedThroughALinkIsKnownByTheNodeItLeadsTo) {
    test::TempFolder sysfs, dev;
    WriteTree(sysfs.path(), {"1-2", "0c45", "6366", "SN0042"}, "video2");
    std::ofstream(dev.path() + "video2") << "";  // stands for the node
    fs::create_directories(dev.path() + "v4l/by-id");
    // The by-id name must be followed to its target, "video2", before sysfs is searched. Otherwise
    // no class entry would match the link's own name.
    fs::create_symlink(dev.path() + "video2", dev.path() + "v4l/by-id/usb-Maker_Cam-video-index0");
    EXPECT_EQ(IdentifyUsbCamera(dev.path() + "v4l/by-id/usb-Maker_Cam-video-index0", nullptr,
                                sysfs.path())
                  .key,
              "usb:0c45:6366:serial=SN0042");
}

TEST(UsbIdentity, ANodeNameThatLeavesTheTreeIsRefused) {
    test::TempFolder sysfs;
    WriteTree(sysfs.path(), {"1-2", "0c45", "6366", "SN0042"});
    // An empty name, "..", a path climbing out of the class folder, and a node the tree does not
    // hold all give an empty key.
    for (const char* name : {"", "..", "../video4linux/video2", "video9"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IdentityFromSysfs(sysfs.path(), name).key, "");
    }
}

TEST(UsbIdentity, WithoutSysfsTheBusPlaceAndCardNameTheCamera) {
    // The key is "usb:" followed by the bus place and the card name, joined with a colon. When
    // both are empty, the key is empty.
    EXPECT_EQ(IdentityFromCapability("usb-0000:00:14.0-2", "HD USB Camera").key,
              "usb:usb-0000:00:14.0-2:HD USB Camera");
    EXPECT_EQ(IdentityFromCapability("", "").key, "");
}

TEST(UsbIdentity, ANodeThatCannotBeOpenedHasNoKeyAndSaysWhy) {
    test::TempFolder sysfs;
    std::string error;
    // The error holds "cannot open", the path and the system's text for the failure, here "No such
    // file or directory".
    EXPECT_EQ(IdentifyUsbCamera("/dev/orvx-no-such-video-node", &error, sysfs.path()).key, "");
    EXPECT_NE(error.find("cannot open /dev/orvx-no-such-video-node: No such file or directory"),
              std::string::npos)
        << error;
}

}  // namespace
}  // namespace orvx
