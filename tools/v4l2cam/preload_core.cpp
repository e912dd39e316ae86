// The emulated devices of this process, made from the environment on first use, and the
// descriptors open on them.
//
//   ORVX_V4L2CAM=hd1080,yuyv480             cameras at the first free /dev/video40, 41 ...
//   ORVX_V4L2CAM=hd1080=/dev/video7          a camera at a chosen node
//   ORVX_V4L2CAM_FAULT=unplug-after=2        faults every camera plays (see ParseFaults)
//
// Each camera has a snapshot button (/dev/input/eventM, M from 40 on where free) and sysfs
// entries (sysfs_tree.h) written under $ORVX_V4L2CAM_STATE (else /tmp), which answer for
// /sys/class/video4linux/videoN.
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/v4l2cam/emulated_button.h"
#include "tools/v4l2cam/emulated_device.h"
#include "tools/v4l2cam/libc_calls.h"
#include "tools/v4l2cam/preload_core.h"
#include "tools/v4l2cam/sysfs_tree.h"
#include "tools/v4l2cam/v4l2cam_control.h"

namespace orvx::v4l2cam {
namespace {

// Character-device major reported for every emulated camera node: FillStat puts it in st_rdev with
// the camera's minor, so /dev/video40 reads as 81:40.
constexpr int kVideoMajor = 81;
// Group id that FillStat reports as the owner group of a camera node; the owner user stays 0.
constexpr gid_t kVideoGroup = 44;
// First /dev/videoN tried for an entry that names no node; MakeRegistry moves upward past every
// node that already exists.
constexpr int kFirstFreeMinor = 40;
constexpr int kInputMajor = 13;
// Event nodes get minor kFirstEventMinor + M, so button 40 (/dev/input/event40) stats as 13:104.
constexpr int kFirstEventMinor = 64;
constexpr int kFirstFreeEvent = 40;
// orvx_v4l2cam_sys_path matches this prefix using its length without the terminating NUL.
constexpr char kSysVideoPrefix[] = "/sys/class/video4linux/video";

// Built once by MakeRegistry. devices, buttons, sysRoot and created are only read after that, so
// they need no lock; the two handle maps change on every open, dup and close and are only touched
// under lock.
struct Registry {
    std::vector<std::shared_ptr<EmulatedDevice>> devices;  // fixed once made
    std::vector<std::shared_ptr<EmulatedButton>> buttons;  // devices[i]'s button is buttons[i]
    std::string sysRoot;  // the folder holding the cameras' sysfs tree; "" when none
    std::mutex lock;      // guards handles and buttonHandles
    std::map<int, std::shared_ptr<DeviceHandle>> handles;  // by the program's descriptor
    std::map<int, std::shared_ptr<ButtonHandle>> buttonHandles;
    // Creation time of the registry, reported as the access, change and modify time in both stat
    // fillers.
    time_t created = 0;
};

// The kind of each descriptor, so that a call on a descriptor that is not ours costs one load.
enum : unsigned char { kNotOurs = 0, kVideoFd = 1, kButtonFd = 2 };
// Indexed by descriptor number. The kind is stored while the registry lock is held, after the
// handle is filed and before it is erased, so a lookup made after seeing a mark finds the handle
// unless a close raced it.
std::atomic<unsigned char> g_owned[ORVX_V4L2CAM_MAX_FD];

// The button faults of ORVX_V4L2CAM_FAULT.
struct ButtonFaults {
    double pressEverySeconds = -1;  // < 0: presses only when told (orvx_v4l2cam_play)
    bool denied = false;            // the button's node refuses to open (EACCES)
};

// Pieces between separators, empty ones dropped: "a,,b," gives {"a","b"} and "" gives nothing.
// Testing start <= size lets the piece after the last separator be read before npos ends the loop.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(separator, start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// Accepts only text that is wholly a non-negative number: "2.5" gives 2.5, while "", "2s" and "-1"
// are refused. The output is written only on success.
bool ParseSeconds(const std::string& text, double* seconds) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || value < 0)
        return false;
    *seconds = value;
    return true;
}

// "unplug-after=S", "stall-after=S", "denied", "broken-frames", and for the button
// "press-every=S" and "button-denied", comma-separated.
Faults ParseFaults(const char* text, ButtonFaults* button) {
    // Every field keeps its default unless the text sets it, so an unset ORVX_V4L2CAM_FAULT means
    // no faults.
    Faults faults;
    if (text == nullptr)
        return faults;
    for (const std::string& fault : Split(text, ',')) {
        // name is everything before the first '='. Flags without a value are matched against the
        // whole piece, so "denied=1" counts as unknown.
        const size_t equals = fault.find('=');
        const std::string name = fault.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : fault.substr(equals + 1);
        bool known = true;
        if (name == "unplug-after")
            known = ParseSeconds(value, &faults.unplugAfterSeconds);
        else if (name == "stall-after")
            known = ParseSeconds(value, &faults.stallAfterSeconds);
        else if (fault == "denied")
            faults.denied = true;
        else if (fault == "broken-frames")
            faults.brokenFrames = true;
        else if (name == "press-every")
            known =
                ParseSeconds(value, &button->pressEverySeconds) && button->pressEverySeconds > 0;
        else if (fault == "button-denied")
            button->denied = true;
        else
            known = false;
        // An unrecognised or badly valued fault is reported and skipped; the others in the list
        // still apply. press-every also counts as unknown unless its number is above zero.
        if (!known)
            std::fprintf(stderr, "v4l2cam: unknown fault '%s' ignored\n", fault.c_str());
    }
    return faults;
}

// Number formed by the trailing digits of a node path: "/dev/video42" gives 42. A path ending in a
// non-digit, such as "/dev/cam", gives 0.
int MinorOf(const std::string& path) {
    const size_t digits = path.find_last_not_of("0123456789");
    return digits + 1 < path.size() ? std::atoi(path.c_str() + digits + 1) : 0;
}

Registry* MakeRegistry() {
    auto* registry = new Registry;
    registry->created = time(nullptr);
    // Without ORVX_V4L2CAM the registry is empty, so no path or descriptor is ever claimed.
    const char* cameras = std::getenv("ORVX_V4L2CAM");
    if (cameras == nullptr)
        return registry;
    ButtonFaults buttonFaults;
    // One fault set is parsed for the whole process and handed to every camera and button.
    const Faults faults = ParseFaults(std::getenv("ORVX_V4L2CAM_FAULT"), &buttonFaults);
    // These counters carry across entries, so two cameras without a chosen node never get the same
    // number.
    int nextMinor = kFirstFreeMinor;
    int nextEvent = kFirstFreeEvent;
    std::vector<SysfsCamera> tree;
    for (const std::string& entry : Split(cameras, ',')) {
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        std::optional<CameraModel> model = FindModel(name);
        // An unknown model is reported with the list of known names and skipped. It gets no
        // device, button or sysfs entry, so it takes no node number.
        if (!model) {
            std::string known;
            for (const std::string& n : ModelNames())
                known += (known.empty() ? "" : ", ") + n;
            std::fprintf(stderr, "v4l2cam: unknown camera model '%s' (known: %s)\n", name.c_str(),
                         known.c_str());
            continue;
        }
        std::string path;
        // A chosen node is used exactly as written, whether or not it exists, and does not move
        // nextMinor.
        if (equals != std::string::npos) {
            path = entry.substr(equals + 1);
        } else {
            // A node number no real device uses.
            while (access(("/dev/video" + std::to_string(nextMinor)).c_str(), F_OK) == 0)
                ++nextMinor;
            path = "/dev/video" + std::to_string(nextMinor++);
        }
        // Buttons always get an automatic event node. If event40 and event41 exist, the first
        // camera's button becomes event42 and the next camera's event43.
        while (access(("/dev/input/event" + std::to_string(nextEvent)).c_str(), F_OK) == 0)
            ++nextEvent;
        const int event = nextEvent++;
        // The card name is copied here because the model is moved into the device two lines below.
        const std::string card = model->card;
        tree.push_back({MinorOf(path), UsbPortOf(MinorOf(path)), event, name, card});
        auto device =
            std::make_shared<EmulatedDevice>(path, std::move(*model), MinorOf(path), faults);
        auto button = std::make_shared<EmulatedButton>("/dev/input/event" + std::to_string(event),
                                                       event, card, buttonFaults.pressEverySeconds);
        button->SetDenied(buttonFaults.denied);
        // A camera that pulls itself (unplug-after) takes its button along.
        device->SetUnplugListener([b = button.get()] { b->SetUnplugged(true); });
        // Pushing the device and its button together keeps the index pairing that ButtonOf relies
        // on.
        registry->devices.push_back(std::move(device));
        registry->buttons.push_back(std::move(button));
    }
    // A sysfs tree is written only when at least one camera was made. Otherwise sysRoot stays ""
    // and orvx_v4l2cam_sys_path maps nothing.
    if (!tree.empty()) {
        const char* state = std::getenv("ORVX_V4L2CAM_STATE");
        // An empty ORVX_V4L2CAM_STATE is treated like an unset one and falls back to /tmp.
        registry->sysRoot =
            WriteSysfsTree(state != nullptr && *state != '\0' ? state : "/tmp", tree);
    }
    return registry;
}

Registry& TheRegistry() {
    // A function-local static is initialised exactly once, even when several threads make their
    // first call together.
    static Registry* registry = MakeRegistry();  // never destroyed: used until the very end
    return *registry;
}

// A linear search by exact path string with no lock, which is possible because the device list
// never changes after MakeRegistry.
std::shared_ptr<EmulatedDevice> DeviceAt(const char* path) {
    for (const auto& device : TheRegistry().devices) {
        if (device->path() == path)
            return device;
    }
    return nullptr;
}

std::shared_ptr<EmulatedButton> ButtonAt(const char* path) {
    for (const auto& button : TheRegistry().buttons) {
        if (button->path() == path)
            return button;
    }
    return nullptr;
}

// Uses the index pairing of devices and buttons. It returns nullptr only for a device that is not
// in the registry.
std::shared_ptr<EmulatedButton> ButtonOf(const std::shared_ptr<EmulatedDevice>& device) {
    const Registry& r = TheRegistry();
    for (size_t i = 0; i < r.devices.size(); ++i) {
        if (r.devices[i] == device)
            return r.buttons[i];
    }
    return nullptr;
}

// The shared_ptr is copied out under the lock, so the handle stays alive for the caller even if
// another thread closes the descriptor meanwhile.
std::shared_ptr<ButtonHandle> ButtonHandleOf(int fd) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const auto found = r.buttonHandles.find(fd);
    return found != r.buttonHandles.end() ? found->second : nullptr;
}

// The bounds check comes before indexing g_owned, so an arbitrary descriptor number never reads
// outside the table.
bool IsButtonFd(int fd) {
    return fd >= 0 && fd < ORVX_V4L2CAM_MAX_FD && g_owned[fd].load() == kButtonFd;
}

std::shared_ptr<DeviceHandle> HandleOf(int fd) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    const auto found = r.handles.find(fd);
    return found != r.handles.end() ? found->second : nullptr;
}

// Puts descriptor fd into the table as kind, with store(registry) filing its handle under the
// registry's lock; -1 (EMFILE) when fd is beyond the table.
template <typename Store>
int RegisterDescriptor(int fd, unsigned char kind, Store store) {
    // A failed dup reaches here as -1, and its errno is passed through unchanged.
    if (fd < 0)
        return -1;
    // A descriptor past the table cannot be tracked, so it is closed and the caller sees EMFILE,
    // as if the process had run out of descriptors.
    if (fd >= ORVX_V4L2CAM_MAX_FD) {
        libc::Close(fd);
        errno = EMFILE;
        return -1;
    }
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    store(r);
    g_owned[fd].store(kind);
    return fd;
}

// Registers descriptor fd (a dup of the handle's eventfd) for handle.
int Register(int fd, const std::shared_ptr<DeviceHandle>& handle) {
    // The lambda captures by reference, which is only valid because RegisterDescriptor calls it
    // before returning.
    return RegisterDescriptor(fd, kVideoFd, [&](Registry& r) { r.handles[fd] = handle; });
}

// The same for a descriptor of a button's file.
int RegisterButton(int fd, const std::shared_ptr<ButtonHandle>& handle) {
    return RegisterDescriptor(fd, kButtonFd, [&](Registry& r) { r.buttonHandles[fd] = handle; });
}

// A descriptor for the program of the file's own eventfd (the file keeps its private one).
int ProgramDescriptor(int eventFd, int flags) {
    // F_DUPFD with 0 takes the lowest free descriptor. O_CLOEXEC in the open flags selects the
    // close-on-exec variant, matching what open would have done.
    return fcntl(eventFd, (flags & O_CLOEXEC) != 0 ? F_DUPFD_CLOEXEC : F_DUPFD, 0);
}

// The inode is 2000 plus the button number and rdev is 13 with minor 64 plus the number, so
// event40 stats as inode 2040, rdev 13:104. The memset leaves uid and gid at 0.
void FillButtonStat(const EmulatedButton& button, struct stat* out) {
    std::memset(out, 0, sizeof *out);
    out->st_dev = makedev(0, 5);  // devtmpfs
    out->st_ino = ino_t(2000 + button.number());
    out->st_mode = S_IFCHR | 0660;  // root:input, as udev leaves it without a uaccess rule
    out->st_nlink = 1;
    out->st_rdev = makedev(kInputMajor, kFirstEventMinor + button.number());
    out->st_blksize = 4096;
    out->st_atime = out->st_mtime = out->st_ctime = TheRegistry().created;
}

// Open reports its errno value through the out parameter; it is copied to errno only on failure.
int OpenButton(EmulatedButton& button, int flags) {
    int error = 0;
    const std::shared_ptr<ButtonHandle> handle = button.Open(flags, &error);
    if (handle == nullptr) {
        errno = error;
        return -1;
    }
    const int fd = ProgramDescriptor(handle->eventFd, flags);
    // If the dup or the registration fails, the button handle is released so it is not left open.
    // errno is the one set by fcntl or RegisterDescriptor.
    if (fd < 0 || RegisterButton(fd, handle) < 0) {
        button.Release(handle);
        return -1;
    }
    return fd;
}

// Descriptors from dup share one handle. The handle is released only when the descriptor being
// closed was the last one mapped to it: after open and one dup, the first close keeps it and the
// second releases it.
int CloseButton(int fd) {
    std::shared_ptr<ButtonHandle> handle;
    bool last = true;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        const auto found = r.buttonHandles.find(fd);
        if (found == r.buttonHandles.end()) {
            errno = EBADF;
            return -1;
        }
        handle = found->second;
        r.buttonHandles.erase(found);
        g_owned[fd].store(kNotOurs);
        for (const auto& [other, h] : r.buttonHandles)
            last = last && h != handle;
    }
    // The release happens after the registry lock is dropped.
    if (last)
        handle->button->Release(handle);
    // Only the program's duplicate is closed here; a button handle's eventFd is left to the
    // button.
    return libc::Close(fd);
}

// The inode is 1000 plus the minor and rdev is 81 with the minor, so /dev/video40 stats as inode
// 1040, rdev 81:40.
void FillStat(const EmulatedDevice& device, struct stat* out) {
    std::memset(out, 0, sizeof *out);
    out->st_dev = makedev(0, 5);  // devtmpfs
    out->st_ino = ino_t(1000 + device.minor());
    out->st_mode = S_IFCHR | 0660;
    out->st_nlink = 1;
    out->st_uid = 0;
    out->st_gid = kVideoGroup;
    out->st_rdev = makedev(kVideoMajor, device.minor());
    out->st_blksize = 4096;
    out->st_atime = out->st_mtime = out->st_ctime = TheRegistry().created;
}

int Fail(int error) {
    errno = error;
    return -1;
}

}  // namespace
}  // namespace orvx::v4l2cam

using namespace orvx::v4l2cam;

extern "C" {

// Returns the descriptor's kind (1 or 2) rather than just 1. The relaxed load only decides whether
// to look further; the handle itself is then fetched under the lock.
int orvx_v4l2cam_owns_fd(int fd) {
    return fd >= 0 && fd < ORVX_V4L2CAM_MAX_FD && g_owned[fd].load(std::memory_order_relaxed);
}

// The cheap "/dev/" prefix test spares most paths the two registry searches.
int orvx_v4l2cam_owns_path(const char* path) {
    if (path == nullptr || std::strncmp(path, "/dev/", 5) != 0)
        return 0;
    return DeviceAt(path) != nullptr || ButtonAt(path) != nullptr;
}

// Moves a camera's sysfs path under the written tree. With sysRoot R,
// "/sys/class/video4linux/video40/name" becomes "R/sys/class/video4linux/video40/name", or
// "R/unplugged/sys/…" once the camera is pulled.
int orvx_v4l2cam_sys_path(const char* path, char* out, size_t capacity) {
    const size_t prefix = sizeof kSysVideoPrefix - 1;
    if (path == nullptr || std::strncmp(path, kSysVideoPrefix, prefix) != 0)
        return 0;
    const char* digits = path + prefix;
    const char* end = digits;
    while (*end >= '0' && *end <= '9')
        ++end;
    // The digits must be followed by the end of the path or a '/', so "video" and "video40x" are
    // refused.
    if (end == digits || (*end != '\0' && *end != '/'))
        return 0;
    const std::string node = "/dev/video" + std::string(digits, end);
    const std::shared_ptr<EmulatedDevice> device = DeviceAt(node.c_str());
    const std::string& root = TheRegistry().sysRoot;
    if (device == nullptr || root.empty())
        return 0;
    // A pulled camera's entries are gone: the path then names nothing in the tree.
    const std::string mapped = root + (device->unplugged() ? "/unplugged" : "") + path;
    // The capacity must hold the terminating NUL too; when it is too small nothing is written and
    // 0 is returned.
    if (mapped.size() + 1 > capacity)
        return 0;
    std::memcpy(out, mapped.c_str(), mapped.size() + 1);
    return 1;
}

// Button nodes are checked first, so a path matching a button never reaches the camera code.
int orvx_v4l2cam_open(const char* path, int flags) {
    if (const std::shared_ptr<EmulatedButton> button = ButtonAt(path))
        return OpenButton(*button, flags);
    const std::shared_ptr<EmulatedDevice> device = DeviceAt(path);
    if (device == nullptr)
        return Fail(ENOENT);
    // CheckOpen returns an errno value such as the one for a pulled or denied camera; 0 lets the
    // open go on.
    if (const int error = device->CheckOpen(); error != 0)
        return Fail(error);
    auto handle = std::make_shared<DeviceHandle>();
    handle->device = device;
    handle->nonBlocking = (flags & O_NONBLOCK) != 0;
    // In semaphore mode each read of the eventfd takes one from its count, and EFD_NONBLOCK makes
    // a read of zero fail instead of block. errno is set by eventfd on failure.
    handle->eventFd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (handle->eventFd < 0)
        return -1;
    // The program gets its own descriptor of the same eventfd; the handle's stays private, so
    // the frame signal survives whichever of the program's descriptors closes first.
    const int fd = ProgramDescriptor(handle->eventFd, flags);
    if (fd < 0) {
        libc::Close(handle->eventFd);
        return -1;
    }
    // RegisterDescriptor has already closed fd when it was beyond the table; only the private
    // eventfd remains to close here.
    if (Register(fd, handle) < 0) {
        libc::Close(handle->eventFd);
        return -1;
    }
    return fd;
}

// Follows the same rule as CloseButton: the device is released and the private eventfd closed only
// when no other descriptor still maps to the handle.
int orvx_v4l2cam_close(int fd) {
    if (IsButtonFd(fd))
        return CloseButton(fd);
    std::shared_ptr<DeviceHandle> handle;
    bool last = true;
    {
        Registry& r = TheRegistry();
        std::lock_guard guard(r.lock);
        const auto found = r.handles.find(fd);
        if (found == r.handles.end())
            return Fail(EBADF);
        handle = found->second;
        r.handles.erase(found);
        g_owned[fd].store(kNotOurs);
        for (const auto& [other, h] : r.handles)
            last = last && h != handle;
    }
    if (last) {
        handle->device->Release(handle.get());
        libc::Close(handle->eventFd);
    }
    return libc::Close(fd);
}

// The duplicate is filed under the same handle, so the close counting keeps the camera open until
// every copy is closed. A failing real dup returns -1 with its own errno.
int orvx_v4l2cam_dup(int fd) {
    if (IsButtonFd(fd)) {
        const std::shared_ptr<ButtonHandle> button = ButtonHandleOf(fd);
        if (button == nullptr)
            return Fail(EBADF);
        return RegisterButton(orvx_v4l2cam_real_dup(fd), button);
    }
    const std::shared_ptr<DeviceHandle> handle = HandleOf(fd);
    if (handle == nullptr)
        return Fail(EBADF);
    return Register(orvx_v4l2cam_real_dup(fd), handle);
}

int orvx_v4l2cam_ioctl(int fd, unsigned long request, void* arg) {
    if (IsButtonFd(fd)) {
        const std::shared_ptr<ButtonHandle> button = ButtonHandleOf(fd);
        if (button == nullptr)
            return Fail(EBADF);
        // A pulled button answers ENODEV before its own Ioctl is called.
        if (button->button->unplugged())
            return Fail(ENODEV);
        const int error = button->button->Ioctl(button.get(), request, arg);
        return error == 0 ? 0 : Fail(error);
    }
    const std::shared_ptr<DeviceHandle> handle = HandleOf(fd);
    if (handle == nullptr)
        return Fail(EBADF);
    const int error = handle->device->Ioctl(handle.get(), request, arg);
    return error == 0 ? 0 : Fail(error);
}

// Only button descriptors support read; every other descriptor sent here gets EINVAL.
long orvx_v4l2cam_read(int fd, void* data, size_t size) {
    if (!IsButtonFd(fd))
        return Fail(EINVAL);  // uvcvideo has no read: the V4L2 core answers EINVAL
    const std::shared_ptr<ButtonHandle> button = ButtonHandleOf(fd);
    if (button == nullptr)
        return Fail(EBADF);
    return button->button->Read(button.get(), data, size);
}

int orvx_v4l2cam_mapping_file(int fd, uint64_t offset, size_t length) {
    // Button descriptors answer ENODEV at once; device descriptors get the result of the device's
    // MappingFile.
    if (IsButtonFd(fd))
        return Fail(ENODEV);  // evdev has no mmap
    const std::shared_ptr<DeviceHandle> handle = HandleOf(fd);
    if (handle == nullptr)
        return Fail(EBADF);
    return handle->device->MappingFile(offset, length);
}

int orvx_v4l2cam_stat_path(const char* path, struct stat* out) {
    if (const std::shared_ptr<EmulatedButton> button = ButtonAt(path)) {
        // A pulled camera's or button's node vanishes for stat by path, which then fails with
        // ENOENT.
        if (button->unplugged())
            return Fail(ENOENT);
        FillButtonStat(*button, out);
        return 0;
    }
    const std::shared_ptr<EmulatedDevice> device = DeviceAt(path);
    if (device == nullptr || device->unplugged())
        return Fail(ENOENT);
    FillStat(*device, out);
    return 0;
}

// Unlike stat by path, this does not check for an unplug, so a descriptor left open on a pulled
// camera still stats.
int orvx_v4l2cam_stat_fd(int fd, struct stat* out) {
    if (IsButtonFd(fd)) {
        const std::shared_ptr<ButtonHandle> button = ButtonHandleOf(fd);
        if (button == nullptr)
            return Fail(EBADF);
        FillButtonStat(*button->button, out);
        return 0;
    }
    const std::shared_ptr<DeviceHandle> handle = HandleOf(fd);
    if (handle == nullptr)
        return Fail(EBADF);
    FillStat(*handle->device, out);
    return 0;
}

// Runs on the revents of a finished poll. Only descriptors of pulled cameras or buttons are
// overwritten, with error and hangup; a camera keeps POLLPRI if the caller asked for it. All other
// entries are left as poll set them.
void orvx_v4l2cam_after_poll(struct pollfd* fds, nfds_t count) {
    for (nfds_t i = 0; i < count; ++i) {
        if (!orvx_v4l2cam_owns_fd(fds[i].fd))
            continue;
        if (IsButtonFd(fds[i].fd)) {
            const std::shared_ptr<ButtonHandle> button = ButtonHandleOf(fds[i].fd);
            if (button != nullptr && button->button->unplugged())
                fds[i].revents = short(POLLERR | POLLHUP);
            continue;
        }
        const std::shared_ptr<DeviceHandle> handle = HandleOf(fds[i].fd);
        if (handle != nullptr && handle->device->unplugged())
            fds[i].revents = short(POLLERR | POLLHUP | (fds[i].events & POLLPRI));
    }
}

int orvx_v4l2cam_play(const char* path, const char* fault) {
    const std::shared_ptr<EmulatedDevice> device = path != nullptr ? DeviceAt(path) : nullptr;
    if (device == nullptr || fault == nullptr)
        return -1;
    const std::shared_ptr<EmulatedButton> button = ButtonOf(device);
    const std::string word = fault;
    // The button words never reach the device's Play, so they work whatever the device accepts.
    if (word == "press" || word == "button-denied" || word == "button-allowed") {
        if (word == "press")
            button->Press();
        else
            button->SetDenied(word == "button-denied");
        return 0;
    }
    if (!device->Play(word))
        return -1;
    // Only after the device accepts unplug or replug is the button pulled or restored with it.
    if (word == "unplug" || word == "replug")
        button->SetUnplugged(word == "unplug");
    return 0;
}

// Returns the full count even when it exceeds capacity, while copying at most capacity digests, so
// a caller can tell the list was cut and ask again with more room.
size_t orvx_v4l2cam_delivered(const char* path, uint64_t* digests, size_t capacity) {
    const std::shared_ptr<EmulatedDevice> device = path != nullptr ? DeviceAt(path) : nullptr;
    if (device == nullptr)
        return 0;
    const std::vector<uint64_t> delivered = device->Delivered();
    for (size_t i = 0; i < delivered.size() && i < capacity; ++i)
        digests[i] = delivered[i];
    return delivered.size();
}

// Indexes follow the order of the known models in ORVX_V4L2CAM, with unknown entries left out.
// snprintf cuts long names to fit and always ends them with a NUL.
int orvx_v4l2cam_camera(size_t index, char* path, size_t pathCapacity, char* model,
                        size_t modelCapacity) {
    const auto& devices = TheRegistry().devices;
    if (index >= devices.size())
        return -1;
    if (path != nullptr && pathCapacity > 0)
        std::snprintf(path, pathCapacity, "%s", devices[index]->path().c_str());
    if (model != nullptr && modelCapacity > 0)
        std::snprintf(model, modelCapacity, "%s", devices[index]->model().name.c_str());
    return 0;
}

// Gives the event node paired with the camera at path, for instance "/dev/input/event40".
int orvx_v4l2cam_button(const char* path, char* node, size_t capacity) {
    const std::shared_ptr<EmulatedDevice> device = path != nullptr ? DeviceAt(path) : nullptr;
    if (device == nullptr || node == nullptr || capacity == 0)
        return -1;
    std::snprintf(node, capacity, "%s", ButtonOf(device)->path().c_str());
    return 0;
}

}  // extern "C"
