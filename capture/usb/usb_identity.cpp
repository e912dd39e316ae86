/*
 * Works out a key for a video capture node that stays the same across replugs: first from sysfs,
 * by resolving the node's device link and walking up to the folder that holds idVendor and
 * idProduct, else from the node's VIDIOC_QUERYCAP answer. The sysfs key prefers the serial number
 * and falls back to the device folder's name, the port path. IdentifyUsbCamera tries sysfs first
 * and opens the node only when that leaves the key empty. No state is kept between calls. An error
 * text is set only when the open or the query fails.
 */
#include "capture/usb/usb_identity.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace orvx {
namespace {

// The first line of a sysfs attribute, without its newline; "" when it cannot be read.
std::string ReadAttribute(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return {};
    // getline already drops '\n'; this also trims a trailing '\r' or spaces, so "0c45 \r" becomes
    // "0c45".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// Exactly four hex digits: "0c45" passes, while "c45", "0c4g" and an unreadable (empty) attribute
// fail, so a folder without ids is skipped.
bool IsHexId(const std::string& text) {
    if (text.size() != 4)
        return false;
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Empty when there is no slash or the only slash is the leading one ("/sys" gives ""), which ends
// the upward walk in IdentityFromSysfs.
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A serial number goes into a key and a file: control characters are left out.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            out.push_back(c);
    }
    return out;
}

// "video2" for "/dev/video2", also through a link such as /dev/v4l/by-id/...-video-index0.
std::string NodeName(const std::string& devicePath) {
    char resolved[PATH_MAX];
    // When the link cannot be resolved, the given path's own last part is used.
    return BaseName(realpath(devicePath.c_str(), resolved) != nullptr ? std::string(resolved)
                                                                      : devicePath);
}

}  // namespace

UsbCameraIdentity IdentityFromSysfs(const std::string& sysfsRoot, const std::string& nodeName) {
    UsbCameraIdentity identity;
    // Rejecting '/', "." and ".." keeps the joined path inside class/video4linux.
    if (nodeName.empty() || nodeName.find('/') != std::string::npos || nodeName[0] == '.')
        return identity;
    const std::string link = sysfsRoot + "/class/video4linux/" + nodeName + "/device";
    char resolved[PATH_MAX];
    if (realpath(link.c_str(), resolved) == nullptr)
        return identity;
    // The interface folder ("1-2:1.0") sits in the USB device's folder ("1-2"); walk up until
    // a folder holds the device's ids (a few levels at most).
    std::string folder = resolved;
    // Checks the resolved folder and at most three parents, e.g. ".../1-2/1-2:1.0" fails at level
    // 0 and "1-2" matches at level 1, giving portPath "1-2".
    for (int level = 0; level < 4 && !folder.empty(); ++level, folder = Parent(folder)) {
        const std::string vendor = ReadAttribute(folder + "/idVendor");
        const std::string product = ReadAttribute(folder + "/idProduct");
        if (!IsHexId(vendor) || !IsHexId(product))
            continue;
        identity.vendorId = vendor;
        identity.productId = product;
        identity.serial = Printable(ReadAttribute(folder + "/serial"));
        identity.portPath = BaseName(folder);
        const std::string ids = "usb:" + vendor + ":" + product;
        // With a serial the key survives a move to another port; without one it is tied to the
        // port path.
        if (!identity.serial.empty()) {
            identity.key = ids + ":serial=" + identity.serial;
            identity.description = vendor + ":" + product + " serial " + identity.serial;
        } else {
            identity.key = ids + ":port=" + identity.portPath;
            identity.description = vendor + ":" + product + " on port " + identity.portPath;
        }
        return identity;
    }
    // No ids within four levels: the key stays empty and the caller falls back to QUERYCAP.
    return identity;
}

UsbCameraIdentity IdentityFromCapability(const std::string& busInfo, const std::string& card) {
    UsbCameraIdentity identity;
    // Both fields empty gives an empty key, with no error text.
    if (busInfo.empty() && card.empty())
        return identity;
    identity.key = "usb:" + Printable(busInfo) + ":" + Printable(card);
    identity.description = Printable(card) + " at " + Printable(busInfo);
    return identity;
}

UsbCameraIdentity IdentifyUsbCamera(const std::string& devicePath, std::string* error,
                                    const std::string& sysfsRoot) {
    UsbCameraIdentity identity = IdentityFromSysfs(sysfsRoot, NodeName(devicePath));
    if (!identity.key.empty())
        return identity;
    const int fd = open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr)
            *error = "cannot open " + devicePath + ": " + std::strerror(errno);
        return identity;
    }
    v4l2_capability capability{};
    const int result = ioctl(fd, VIDIOC_QUERYCAP, &capability);
    // errno is saved before close, which may change it.
    const int cause = errno;
    close(fd);
    if (result != 0) {
        if (error != nullptr)
            *error = "cannot query " + devicePath + ": " + std::strerror(cause);
        return identity;
    }
    // The capability fields are fixed-size arrays that may lack a terminator; strnlen bounds each
    // string to its array.
    const auto text = [](const uint8_t* bytes, size_t size) {
        return std::string(reinterpret_cast<const char*>(bytes),
                           strnlen(reinterpret_cast<const char*>(bytes), size));
    };
    return IdentityFromCapability(text(capability.bus_info, sizeof capability.bus_info),
                                  text(capability.card, sizeof capability.card));
}

}  // namespace orvx
