/*
 * Reads, sets and follows a camera's V4L2 controls through a descriptor of its own. Every ioctl
 * goes through Ioctl, which retries on EINTR and returns the errno, and each failing call passes
 * through NoteError, which sets gone_ on ENODEV and never clears it. List walks the driver's
 * controls in id order, groups them under the last class header, fills their menus and reads their
 * values with Get. Set writes a value and then reads it back with Get. Subscribe takes its ids
 * from a fresh List, and TakeEvents drains the events the descriptor queued.
 */
#include "capture/usb/usb_controls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace orvx {
namespace {

// Returns 0 or the errno of the failure, taken right after the call, so a later library call
// cannot overwrite the code before the caller sees it.
int Ioctl(int fd, unsigned long request, void* arg) {
    int result;
    do {
        result = ioctl(fd, request, arg);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// V4L2 name fields are fixed arrays that a full name fills without a terminating zero, so strnlen
// bounds the copy: a 32-byte name with no zero yields 32 characters.
std::string NameOf(const char* bytes, size_t size) {
    return std::string(bytes, strnlen(bytes, size));
}

// Both integer widths become Integer. String, bitmask and compound types fall to Other, which List
// drops.
UsbControlType TypeOf(uint32_t v4l2Type) {
    switch (v4l2Type) {
        case V4L2_CTRL_TYPE_INTEGER:
        case V4L2_CTRL_TYPE_INTEGER64:
            return UsbControlType::Integer;
        case V4L2_CTRL_TYPE_BOOLEAN:
            return UsbControlType::Boolean;
        case V4L2_CTRL_TYPE_MENU:
            return UsbControlType::Menu;
        case V4L2_CTRL_TYPE_INTEGER_MENU:
            return UsbControlType::IntegerMenu;
        case V4L2_CTRL_TYPE_BUTTON:
            return UsbControlType::Button;
        default:
            return UsbControlType::Other;
    }
}

// The class's name as V4L2 gives it, for controls whose class header the driver does not list.
std::string ClassName(uint32_t id) {
    switch (V4L2_CTRL_ID2WHICH(id)) {
        case V4L2_CTRL_CLASS_USER:
            return "User Controls";
        case V4L2_CTRL_CLASS_CAMERA:
            return "Camera Controls";
        case V4L2_CTRL_CLASS_IMAGE_SOURCE:
            return "Image Source Controls";
        case V4L2_CTRL_CLASS_IMAGE_PROC:
            return "Image Processing Controls";
        default:
            return "Other Controls";
    }
}

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values, which
// it does not accept.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Grabbed and disabled controls count as read-only too, so WhyNotValid refuses them before any
// other check.
bool UsbControl::readOnly() const {
    return (flags &
            (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED | V4L2_CTRL_FLAG_DISABLED)) != 0;
}

bool UsbControl::inactive() const {
    return (flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
}

// Buttons count as write-only, so List never reads a value for them and their value stays 0.
bool UsbControl::writeOnly() const {
    return (flags & V4L2_CTRL_FLAG_WRITE_ONLY) != 0 || type == UsbControlType::Button;
}

// The read-only test comes first, then the type decides. With minimum 0, maximum 64 and step 4, 70
// gives "out of range 0..64" and 10 gives "not on the step of 4 from 0", since (10 - 0) % 4 is 2.
// A menu value must be one of the listed entries, so an index the camera skipped is refused even
// inside minimum..maximum. Buttons and Other take the default branch.
std::string UsbControl::WhyNotValid(int64_t wanted) const {
    if (readOnly())
        return "the control is read-only";
    const std::string range = std::to_string(minimum) + ".." + std::to_string(maximum);
    switch (type) {
        case UsbControlType::Boolean:
            return wanted == 0 || wanted == 1 ? "" : "a switch takes 0 or 1";
        case UsbControlType::Menu:
        case UsbControlType::IntegerMenu:
            for (const UsbMenuEntry& entry : menu) {
                if (entry.index == wanted)
                    return "";
            }
            return "not an entry of the menu";
        case UsbControlType::Integer:
            if (wanted < minimum || wanted > maximum)
                return "out of range " + range;
            // List stores a step of 0 as 1, and a step of 1 skips the modulo test.
            if (step > 1 && (wanted - minimum) % step != 0)
                return "not on the step of " + std::to_string(step) + " from " +
                       std::to_string(minimum);
            return "";
        default:
            return "the control takes no value";
    }
}

std::string UsbControl::TypeName() const {
    switch (type) {
        case UsbControlType::Integer:
            return "int";
        case UsbControlType::Boolean:
            return "bool";
        case UsbControlType::Menu:
            return "menu";
        case UsbControlType::IntegerMenu:
            return "intmenu";
        case UsbControlType::Button:
            return "button";
        default:
            return "other";
    }
}

std::string UsbControl::ValueText(int64_t shown) const {
    if (type == UsbControlType::Boolean)
        return shown != 0 ? "on" : "off";
    // A menu value that matches no listed entry falls through and is shown as its number.
    if (type == UsbControlType::Menu || type == UsbControlType::IntegerMenu) {
        for (const UsbMenuEntry& entry : menu) {
            if (entry.index == shown)
                return entry.name;
        }
    }
    return std::to_string(shown);
}

// An underscore is written only before the next letter or digit, and only when out already holds
// something, so leading and trailing separators vanish: "  Gain (dB)" becomes "gain_db".
std::string ControlShortName(const std::string& name) {
    std::string out;
    bool gap = false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !out.empty())
                out.push_back('_');
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// Known codes get words followed by the system's text, as in "the control is busy (Device or
// resource busy)". Any other code gets only the system's text.
std::string ControlRefusalCause(int error) {
    std::string words;
    switch (error) {
        case EIO:
            words = "the camera refused it";
            break;
        case ERANGE:
            words = "the value is out of the control's range";
            break;
        case EACCES:
            words = "the control cannot be set now (read-only, or its automatic partner rules it)";
            break;
        case EINVAL:
            words = "the camera does not take this value";
            break;
        case EBUSY:
            words = "the control is busy";
            break;
        case ENODEV:
        case ENOENT:
            words = "the camera is gone";
            break;
        default:
            return std::strerror(error);
    }
    return words + " (" + std::strerror(error) + ")";
}

std::unique_ptr<UsbControls> UsbControls::Open(const std::string& devicePath, std::string* error) {
    // O_NONBLOCK makes VIDIOC_DQEVENT in TakeEvents return at once when no event waits. O_CLOEXEC
    // keeps the descriptor out of started programs.
    const int fd = open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr)
            *error = "cannot open " + devicePath + ": " + std::strerror(errno);
        return nullptr;
    }
    v4l2_capability capability{};
    // QUERYCAP only checks that the node answers as a video device. On failure the descriptor is
    // closed before returning, so nothing is left open.
    if (const int failed = Ioctl(fd, VIDIOC_QUERYCAP, &capability); failed != 0) {
        if (error != nullptr)
            *error =
                "cannot use " + devicePath + ": not a video device (" + std::strerror(failed) + ")";
        close(fd);
        return nullptr;
    }
    // new is used because the constructor is private and beyond std::make_unique's reach.
    return std::unique_ptr<UsbControls>(new UsbControls(devicePath, fd));
}

UsbControls::UsbControls(std::string devicePath, int fd)
    : devicePath_(std::move(devicePath)), fd_(fd) {}

UsbControls::~UsbControls() {
    if (fd_ >= 0)
        close(fd_);
}

// This is const because gone_ is mutable, so the const List and Get can record a lost camera too.
// Only ENODEV counts; other errors leave gone_ as it is.
void UsbControls::NoteError(int error) const {
    if (error == ENODEV)
        gone_ = true;
}

std::vector<UsbControl> UsbControls::List() const {
    std::vector<UsbControl> controls;
    std::string group;  // the last class header the driver listed, and its class
    uint32_t groupClass = 0;
    // An id of V4L2_CTRL_FLAG_NEXT_CTRL asks for the first control. The loop ends at the first
    // error, which is how the driver marks the end of its list.
    v4l2_query_ext_ctrl query{};
    query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    // A driver lists each control once in increasing id order; the bound guards against one
    // that does not.
    for (int guard = 0; guard < 4096; ++guard) {
        const int failed = Ioctl(fd_, VIDIOC_QUERY_EXT_CTRL, &query);
        if (failed != 0) {
            NoteError(failed);
            break;
        }
        const uint32_t id = query.id;
        if (query.type == V4L2_CTRL_TYPE_CTRL_CLASS) {
            group = NameOf(query.name, sizeof query.name);
            groupClass = V4L2_CTRL_ID2WHICH(id);
        } else if ((query.flags & V4L2_CTRL_FLAG_DISABLED) == 0 && query.nr_of_dims == 0) {
            UsbControl control;
            control.id = id;
            control.name = NameOf(query.name, sizeof query.name);
            control.shortName = ControlShortName(control.name);
            // A header's name is used only for controls of its own class. A camera-class control
            // that follows a "User Controls" header without a header of its own gets "Camera
            // Controls" from ClassName.
            control.group =
                !group.empty() && groupClass == V4L2_CTRL_ID2WHICH(id) ? group : ClassName(id);
            control.type = TypeOf(query.type);
            control.minimum = query.minimum;
            control.maximum = query.maximum;
            control.step = query.step == 0 ? 1 : int64_t(query.step);
            control.defaultValue = query.default_value;
            control.flags = query.flags;
            if (control.type == UsbControlType::Menu ||
                control.type == UsbControlType::IntegerMenu) {
                // Indices are asked for from minimum to maximum, with a limit of 256 per control.
                // An integer menu's entry name is the text of its number.
                for (int64_t index = query.minimum; index <= query.maximum && index < 256;
                     ++index) {
                    v4l2_querymenu menu{};
                    menu.id = id;
                    menu.index = uint32_t(index);
                    if (Ioctl(fd_, VIDIOC_QUERYMENU, &menu) != 0)
                        continue;  // an index the camera skips
                    control.menu.push_back(
                        {index,
                         control.type == UsbControlType::Menu
                             ? NameOf(reinterpret_cast<const char*>(menu.name), sizeof menu.name)
                             : std::to_string(menu.value)});
                }
            }
            // When the read fails, value keeps its default of 0 and the control is still listed.
            if (!control.writeOnly())
                Get(id, &control.value);
            // Controls of type Other are still read above and then discarded here.
            if (control.type != UsbControlType::Other)
                controls.push_back(std::move(control));
        }
        query.id = id | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    return controls;
}

const UsbControl* UsbControls::Find(const std::vector<UsbControl>& controls,
                                    const std::string& name) {
    const std::string wanted = Lower(name);
    for (const UsbControl& control : controls) {
        if (control.shortName == wanted || Lower(control.name) == wanted)
            return &control;
    }
    return nullptr;
}

bool UsbControls::Get(uint32_t id, int64_t* value, std::string* error) const {
    v4l2_ext_control control{};
    control.id = id;
    v4l2_ext_controls request{};
    request.which = V4L2_CTRL_WHICH_CUR_VAL;
    request.count = 1;
    request.controls = &control;
    if (const int failed = Ioctl(fd_, VIDIOC_G_EXT_CTRLS, &request); failed != 0) {
        NoteError(failed);
        if (error != nullptr)
            *error = "cannot read control " + std::to_string(id) + " of " + devicePath_ + ": " +
                     std::strerror(failed);
        return false;
    }
    // value64 for 64-bit integers; the driver fills value for every other type. The structure
    // is packed: copy out, no reference into it.
    v4l2_queryctrl query{};
    query.id = id;
    // When the type query itself fails, the 32-bit field is used.
    const bool wide =
        Ioctl(fd_, VIDIOC_QUERYCTRL, &query) == 0 && query.type == V4L2_CTRL_TYPE_INTEGER64;
    *value = wide ? int64_t(control.value64) : int64_t(control.value);
    return true;
}

UsbControlSet UsbControls::Set(uint32_t id, int64_t value) {
    UsbControlSet result;
    v4l2_queryctrl query{};
    query.id = id;
    // The same type query as in Get decides between value64 and value.
    const bool wide =
        Ioctl(fd_, VIDIOC_QUERYCTRL, &query) == 0 && query.type == V4L2_CTRL_TYPE_INTEGER64;
    v4l2_ext_control control{};
    control.id = id;
    if (wide)
        control.value64 = value;
    else
        control.value = static_cast<int32_t>(value);
    v4l2_ext_controls request{};
    request.which = V4L2_CTRL_WHICH_CUR_VAL;
    request.count = 1;
    request.controls = &control;
    result.error = Ioctl(fd_, VIDIOC_S_EXT_CTRLS, &request);
    NoteError(result.error);
    if (result.error != 0)
        result.cause = ControlRefusalCause(result.error);
    // The read-back reports what the camera holds: asking for 10 where the camera rounds to 8
    // gives value 8. After a refusal it is the value the camera kept.
    std::string readError;
    if (!Get(id, &result.value, &readError)) {
        // A write that was taken but cannot be read back becomes an error: ENODEV once the camera
        // is gone, else EIO. A refusal keeps its own errno and cause. In both cases value falls
        // back to the value asked for.
        if (result.error == 0) {
            result.error = gone_ ? ENODEV : EIO;
            result.cause = "set, but it cannot be read back: " + readError;
        }
        result.value = value;
    }
    return result;
}

bool UsbControls::Subscribe(std::string* error) {
    // Only the controls List keeps are subscribed, and an empty list returns true. The first
    // refusal stops the loop, and earlier subscriptions stay in place.
    for (const UsbControl& control : List()) {
        v4l2_event_subscription subscription{};
        subscription.type = V4L2_EVENT_CTRL;
        subscription.id = control.id;
        if (const int failed = Ioctl(fd_, VIDIOC_SUBSCRIBE_EVENT, &subscription); failed != 0) {
            NoteError(failed);
            if (error != nullptr)
                *error =
                    "cannot follow the controls of " + devicePath_ + ": " + std::strerror(failed);
            return false;
        }
    }
    return true;
}

std::vector<UsbControlEvent> UsbControls::TakeEvents() {
    std::vector<UsbControlEvent> events;
    // On the non-blocking descriptor, VIDIOC_DQEVENT fails once the queue is empty, which ends the
    // loop. At most 1024 events are taken per call, and the rest wait for the next call. Events of
    // other types are dropped.
    for (int guard = 0; guard < 1024; ++guard) {
        v4l2_event event{};
        if (const int failed = Ioctl(fd_, VIDIOC_DQEVENT, &event); failed != 0) {
            NoteError(failed);
            break;
        }
        if (event.type != V4L2_EVENT_CTRL)
            continue;
        UsbControlEvent change;
        change.id = event.id;
        change.changes = event.u.ctrl.changes;
        change.value = event.u.ctrl.type == V4L2_CTRL_TYPE_INTEGER64 ? event.u.ctrl.value64
                                                                     : event.u.ctrl.value;
        change.flags = event.u.ctrl.flags;
        events.push_back(change);
    }
    return events;
}

}  // namespace orvx
