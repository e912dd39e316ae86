// Writes the emulated cameras' sysfs entries. Only calls the emulator does not interpose
// (mkdir, symlink, the C library's own open), so writing the tree never asks the emulator's
// registry, which is being made at that time.
#include "tools/v4l2cam/sysfs_tree.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "tools/v4l2cam/libc_calls.h"

namespace orvx::v4l2cam {
namespace {

// Every camera's USB device folder is made at root + "/sys/" + this path, and the class link under
// sys/class/video4linux climbs back to it with "../../".
constexpr const char* kHostController = "devices/pci0000:00/0000:00:14.0/usb1";
constexpr int kInputMajor = 13;
// An event node's minor is this plus the button number: button 3 gives "13:67" in eventM/dev and
// MINOR=67 in its uevent.
constexpr int kFirstEventMinor = 64;  // evdev's minors start here

// The USB identity each model reports: the emulator's own vendor number ("OR"), a product
// number per model, and a serial number for the models that have one (a cheap endoscope often
// has none).
struct UsbIdentity {
    const char* model;
    const char* product;
    const char* productId;
    bool hasSerial;
};
// Searched by model name in IdentityOf; a model not listed gets the first entry's identity.
constexpr UsbIdentity kIdentities[] = {
    {"hd1080", "HD USB Endoscope", "1080", true},
    {"yuyv480", "USB2.0 Camera", "0480", false},
    {"stepwise", "Stepwise Camera", "5057", true},
};
constexpr const char* kVendorId = "4f52";

// Holds the root of the latest WriteSysfsTree call; RemoveTree deletes that one.
std::string g_treeRoot;  // removed at exit by the process that wrote it
// A forked child keeps these globals and the atexit handler, but its pid differs, so its exit
// leaves the tree in place.
pid_t g_writer = 0;

// Makes one level only, so parents must be made first; an existing folder counts as success, which
// lets cameras sharing parents repeat the call.
bool Folder(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Succeeds only when one write took the whole text and the close worked; a short write is a
// failure, and O_TRUNC replaces an existing file's content.
bool File(const std::string& path, const std::string& text) {
    const int fd = libc::Open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
    return libc::Close(fd) == 0 && whole;
}

// An existing entry at path counts as success, whatever it points to.
bool Link(const std::string& target, const std::string& path) {
    return symlink(target.c_str(), path.c_str()) == 0 || errno == EEXIST;
}

// Removes the file, link or already emptied folder; a failure is ignored and 0 keeps the walk
// going.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}

// FTW_DEPTH visits a folder's entries before the folder, so it is empty by the time it is removed;
// FTW_PHYS removes the device and driver links themselves instead of walking into their targets.
void RemoveTree() {
    if (!g_treeRoot.empty() && getpid() == g_writer)
        nftw(g_treeRoot.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
}

const UsbIdentity& IdentityOf(const std::string& model) {
    for (const UsbIdentity& identity : kIdentities) {
        if (model == identity.model)
            return identity;
    }
    return kIdentities[0];
}

// Example: videoNumber 3, port 4, button 3 gives root/sys/devices/.../usb1/1-4, its interface
// 1-4/1-4:1.0, then video4linux/video3 and input/input3/event3 under it. The && chains stop at the
// first failure and leave the partial tree.
bool WriteCamera(const std::string& root, const SysfsCamera& camera) {
    const std::string port = "1-" + std::to_string(camera.port);
    const std::string usbDevice = root + "/sys/" + kHostController + "/" + port;
    const std::string interface = usbDevice + "/" + port + ":1.0";
    const std::string video = "video" + std::to_string(camera.videoNumber);
    const std::string videoDir = interface + "/video4linux/" + video;
    const std::string input = "input" + std::to_string(camera.buttonNumber);
    const std::string inputDir = interface + "/input/" + input;
    const std::string event = "event" + std::to_string(camera.buttonNumber);
    const std::string eventMinor = std::to_string(kFirstEventMinor + camera.buttonNumber);
    const UsbIdentity& identity = IdentityOf(camera.modelName);
    bool ok = Folder(usbDevice) && Folder(interface) && Folder(interface + "/video4linux") &&
              Folder(videoDir) && Folder(interface + "/input") && Folder(inputDir) &&
              Folder(inputDir + "/capabilities") && Folder(inputDir + "/" + event);
    ok = ok && File(usbDevice + "/idVendor", std::string(kVendorId) + "\n") &&
         File(usbDevice + "/idProduct", std::string(identity.productId) + "\n") &&
         File(usbDevice + "/devpath", std::to_string(camera.port) + "\n") &&
         File(usbDevice + "/busnum", "1\n") &&
         File(usbDevice + "/devnum", std::to_string(camera.port + 1) + "\n") &&
         File(usbDevice + "/manufacturer", "ORVX emulator\n") &&
         File(usbDevice + "/product", std::string(identity.product) + "\n");
    // Models with a serial get "EMU", the product id, "-" and the video number: hd1080 at video 3
    // writes "EMU1080-3".
    if (identity.hasSerial) {
        ok = ok && File(usbDevice + "/serial", "EMU" + std::string(identity.productId) + "-" +
                                                   std::to_string(camera.videoNumber) + "\n");
    }
    // The driver link climbs six levels from the interface folder (1-P, usb1, 0000:00:14.0,
    // pci0000:00, devices, sys) to reach sys/bus/usb/drivers/uvcvideo, which WriteSysfsTree makes.
    ok = ok && File(interface + "/bInterfaceClass", "0e\n") &&
         File(interface + "/bInterfaceNumber", "00\n") &&
         File(interface + "/uevent", "DEVTYPE=usb_interface\nDRIVER=uvcvideo\n") &&
         Link("../../../../../../bus/usb/drivers/uvcvideo", interface + "/driver");
    // The device link climbs from videoDir through video4linux and the interface to 1-P and then
    // names 1-P:1.0, which is the interface folder.
    ok = ok && File(videoDir + "/name", camera.card + "\n") && File(videoDir + "/index", "0\n") &&
         File(videoDir + "/dev", "81:" + std::to_string(camera.videoNumber) + "\n") &&
         File(videoDir + "/uevent", "MAJOR=81\nMINOR=" + std::to_string(camera.videoNumber) +
                                        "\nDEVNAME=" + video + "\n") &&
         Link("../../../" + port + ":1.0", videoDir + "/device");
    // KEY_CAMERA (212) is bit 20 of the fourth 64-bit word; the kernel prints the words from
    // the highest, without leading zero words.
    ok =
        ok && File(inputDir + "/name", camera.card + "\n") &&
        File(inputDir + "/phys", "usb-0000:00:14.0-" + std::to_string(camera.port) + "/button\n") &&
        File(inputDir + "/capabilities/ev", "3\n") &&
        File(inputDir + "/capabilities/key", "100000 0 0 0\n") &&
        File(inputDir + "/" + event + "/dev",
             std::to_string(kInputMajor) + ":" + eventMinor + "\n") &&
        File(inputDir + "/" + event + "/uevent",
             "MAJOR=13\nMINOR=" + eventMinor + "\nDEVNAME=input/" + event + "\n");
    // From sys/class/video4linux, "../../" reaches sys, so the target resolves to the videoN
    // folder under the devices tree written above.
    ok = ok && Link("../../" + std::string(kHostController) + "/" + port + "/" + port +
                        ":1.0/video4linux/" + video,
                    root + "/sys/class/video4linux/" + video);
    return ok;
}

}  // namespace

// Examples: video 0 gives port 1 and video 12 gives port 3; a negative number gives 0 or less,
// because % keeps the sign.
int UsbPortOf(int videoNumber) {
    return videoNumber % 10 + 1;
}

std::string WriteSysfsTree(const std::string& parent, const std::vector<SysfsCamera>& cameras) {
    // The pid in the name keeps processes apart, and mkdtemp fills the six X's in place in the
    // string's own buffer.
    std::string pattern = parent + "/orvx-v4l2cam-sys-" + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "v4l2cam: cannot make the sysfs tree in %s: %s\n", parent.c_str(),
                     std::strerror(errno));
        return "";
    }
    const std::string root = pattern;
    // However many trees are written, atexit is registered only once per process; the root and
    // writer are updated on every call.
    static std::once_flag registered;
    g_treeRoot = root;
    g_writer = getpid();
    std::call_once(registered, [] { std::atexit(RemoveTree); });
    // The shared parents come first, because Folder makes one level at a time; the uvcvideo folder
    // is the target of every camera's driver link.
    bool ok = Folder(root + "/sys") && Folder(root + "/sys/class") &&
              Folder(root + "/sys/class/video4linux") && Folder(root + "/sys/devices") &&
              Folder(root + "/sys/devices/pci0000:00") &&
              Folder(root + "/sys/devices/pci0000:00/0000:00:14.0") &&
              Folder(root + "/sys/" + kHostController) && Folder(root + "/sys/bus") &&
              Folder(root + "/sys/bus/usb") && Folder(root + "/sys/bus/usb/drivers") &&
              Folder(root + "/sys/bus/usb/drivers/uvcvideo");
    for (const SysfsCamera& camera : cameras)
        ok = ok && WriteCamera(root, camera);
    // A failed write still returns the root; only a failed mkdtemp gives "". The errno printed is
    // whatever the last failing call left.
    if (!ok) {
        std::fprintf(stderr, "v4l2cam: cannot write the sysfs tree in %s: %s\n", root.c_str(),
                     std::strerror(errno));
    }
    return root;
}

}  // namespace orvx::v4l2cam
