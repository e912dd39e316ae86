// UsbControls: a USB camera's picture controls (V4L2 controls) on a descriptor of its own, so
// they are read and set while another descriptor streams from the node (V4L2 allows any number
// of open files; only the stream belongs to one).
//
//   std::string error;
//   auto controls = UsbControls::Open("/dev/video2", &error);
//   for (const UsbControl& c : controls->List()) ...            // grouped by control class
//   UsbControlSet set = controls->Set(V4L2_CID_BRIGHTNESS, 10);  // set.value: read back
//   controls->Subscribe(); ... controls->TakeEvents();           // auto/manual flag changes
//
// Owner thread: one thread at a time (the UI thread in the viewer, the command's thread in
// orvx-cli). The descriptor is closed by the destructor. Failures carry errno and its text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvx {

enum class UsbControlType { Integer, Boolean, Menu, IntegerMenu, Button, Other };

struct UsbMenuEntry {
    int64_t index = 0;
    std::string name;  // the entry's name, or the number of an integer menu
};

struct UsbControl {
    uint32_t id = 0;        // V4L2_CID_*
    std::string name;       // the camera's name: "White Balance, Automatic"
    std::string shortName;  // for the command line and the file: "white_balance_automatic"
    std::string group;      // the control class: "User Controls", "Camera Controls"
    UsbControlType type = UsbControlType::Other;
    int64_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
    int64_t value = 0;               // as read when listed (0 for write-only controls)
    uint32_t flags = 0;              // V4L2_CTRL_FLAG_*
    std::vector<UsbMenuEntry> menu;  // the entries the camera names, in index order

    bool readOnly() const;  // read-only, grabbed, or disabled
    bool inactive() const;  // V4L2_CTRL_FLAG_INACTIVE: an automatic control rules it now
    bool writeOnly() const;
    // A value that may be asked for: in range, on the step, a menu entry the camera names.
    // "" when it may, else why not ("out of range 0..64", "not an entry of the menu").
    std::string WhyNotValid(int64_t wanted) const;
    std::string TypeName() const;  // "int", "bool", "menu", "intmenu", "button", "other"
    // The value for people: the menu entry's name, "on"/"off", or the number.
    std::string ValueText(int64_t shown) const;
};

// What one Set did: value is what the camera reads back afterwards (its own value when it
// refused); error is 0 or the errno of the refusal, cause its words.
struct UsbControlSet {
    int error = 0;
    std::string cause;  // "" when it was taken
    int64_t value = 0;
};

// One control event: the control's value and flags after a change, and what changed
// (V4L2_EVENT_CTRL_CH_VALUE, _FLAGS, _RANGE).
struct UsbControlEvent {
    uint32_t id = 0;
    uint32_t changes = 0;
    int64_t value = 0;
    uint32_t flags = 0;
};

class UsbControls {
public:
    // Opens devicePath for controls. Null with *error ("cannot open /dev/video2: No such file or
    // directory") when it cannot be opened or is not a video device.
    static std::unique_ptr<UsbControls> Open(const std::string& devicePath, std::string* error);
    ~UsbControls();
    UsbControls(const UsbControls&) = delete;
    UsbControls& operator=(const UsbControls&) = delete;

    const std::string& devicePath() const { return devicePath_; }
    int fd() const { return fd_; }  // for a watch on control events (POLLPRI)

    // Every control the camera lists (QUERY_EXT_CTRL with NEXT_CTRL), class headers left out,
    // each with its group, menu and current value. Empty when the camera has none or is gone.
    std::vector<UsbControl> List() const;
    // The control called name (its short name or its full name, case-insensitive), or null.
    static const UsbControl* Find(const std::vector<UsbControl>& controls, const std::string& name);

    // The current value of id; false with *error when it cannot be read.
    bool Get(uint32_t id, int64_t* value, std::string* error = nullptr) const;
    // Sets id to value and reads it back (the camera may round it). A refusal keeps the errno
    // and its cause; the value is then the one the camera still has.
    UsbControlSet Set(uint32_t id, int64_t value);

    // Subscribes to the control events of every listed control (value and flag changes,
    // including those this descriptor causes). False with *error when the driver refuses.
    bool Subscribe(std::string* error = nullptr);
    // The events waiting on the descriptor, oldest first; never blocks.
    std::vector<UsbControlEvent> TakeEvents();
    // True once the camera is gone (an ioctl answered ENODEV).
    bool gone() const { return gone_; }

private:
    UsbControls(std::string devicePath, int fd);
    void NoteError(int error) const;

    std::string devicePath_;
    int fd_ = -1;
    mutable bool gone_ = false;
};

// "White Balance, Automatic" -> "white_balance_automatic" (letters and digits kept in lower
// case, every other run of characters one '_').
std::string ControlShortName(const std::string& name);

// The words for a refusal's errno, as people read them ("the camera refused it (Input/output
// error)").
std::string ControlRefusalCause(int error);

}  // namespace orvx
