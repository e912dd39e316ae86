// orvx-cli usb controls: a USB camera's picture controls, listed or set while nothing else
// needs to stop (the controls have a descriptor of their own).
//   orvx-cli usb controls 0
//   orvx-cli usb controls 0 brightness=10 auto_exposure=1 exposure_time_absolute=300
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text.h"
#include "capture/usb/usb_capture.h"
#include "capture/usb/usb_controls.h"
#include "cli_commands.h"
#include "cli_common.h"

namespace orvx::cli {

namespace {

// Lists or sets a USB camera's controls. RunUsbControls finds the device by index with UsbCapture,
// opens a UsbControls on its device path, and either prints the list through PrintControls or
// applies NAME=VALUE pairs. ParseAssignments turns every pair into an Assignment (a control from
// the listed set and its parsed value) and checks all of them before the first Set, so a bad name
// or value changes nothing. Sets then run in argument order, each printing the value the camera
// returns, and a refusal marks exit 1 without stopping the rest.
struct Assignment {
    const UsbControl* control = nullptr;
    int64_t value = 0;
};

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// VALUE as the control takes it: a whole number, "on"/"off" for a switch, a menu entry's
// name. False when it is none of these.
bool ParseValue(const UsbControl& control, const std::string& text, int64_t* value) {
    // A number wins over names: "1" is taken as 1 for any control, even a menu with an entry named
    // "1". An out-of-range number sets errno and falls through to the names, and "10x" is not a
    // number.
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && errno == 0) {
        *value = number;
        return true;
    }
    const std::string lower = Lower(text);
    // on/true/yes and off/false/no, in any case, count only for switches; for other types they can
    // match only a menu entry of that name.
    if (control.type == UsbControlType::Boolean) {
        if (lower == "on" || lower == "true" || lower == "yes") {
            *value = 1;
            return true;
        }
        if (lower == "off" || lower == "false" || lower == "no") {
            *value = 0;
            return true;
        }
    }
    // Menu names compare case-insensitively and give the entry's index, not its position in the
    // list.
    for (const UsbMenuEntry& entry : control.menu) {
        if (Lower(entry.name) == lower) {
            *value = entry.index;
            return true;
        }
    }
    return false;
}

std::string RangeText(const UsbControl& control) {
    // An Integer control with 0, 255 and 1 reads "0..255 step 1". A menu lists "index=name" pairs
    // joined by ", ", and other types print "-".
    switch (control.type) {
        case UsbControlType::Integer:
            return std::to_string(control.minimum) + ".." + std::to_string(control.maximum) +
                   " step " + std::to_string(control.step);
        case UsbControlType::Boolean:
            return "off/on";
        case UsbControlType::Menu:
        case UsbControlType::IntegerMenu: {
            std::string text;
            for (const UsbMenuEntry& entry : control.menu)
                text += (text.empty() ? "" : ", ") + std::to_string(entry.index) + "=" + entry.name;
            return text;
        }
        default:
            return "-";
    }
}

std::string FlagsText(const UsbControl& control) {
    std::string text;
    const auto add = [&text](const char* word) {
        if (!text.empty())
            text += ',';
        text += word;
    };
    // Several flags join with commas, as "read-only,inactive"; with none set the text is "-".
    if (control.readOnly())
        add("read-only");
    if (control.inactive())
        add("inactive");
    if (control.writeOnly())
        add("write-only");
    return text.empty() ? "-" : text;
}

void PrintControls(const std::vector<UsbControl>& controls) {
    std::string group;
    for (const UsbControl& c : controls) {
        // A header is printed whenever the group differs from the previous control's, so a group
        // split into two runs gets two headers.
        if (c.group != group) {
            group = c.group;
            std::printf("%s\n", group.c_str());
        }
        // Integer values print as the bare number; other types add ValueText's reading in
        // parentheses.
        const std::string value = c.type == UsbControlType::Integer
                                      ? std::to_string(c.value)
                                      : std::to_string(c.value) + " (" + c.ValueText(c.value) + ")";
        std::printf("  %-28s %-5s %-18s %s; default %s; flags %s  \"%s\"\n", c.shortName.c_str(),
                    c.TypeName().c_str(), value.c_str(), RangeText(c).c_str(),
                    c.ValueText(c.defaultValue).c_str(), FlagsText(c).c_str(), c.name.c_str());
    }
}

// Every NAME=VALUE checked against the camera's list before anything is set.
bool ParseAssignments(Args args, const std::vector<UsbControl>& controls, int32_t index,
                      std::vector<Assignment>* assignments, int* exitCode) {
    for (const std::string& arg : args) {
        const size_t equals = arg.find('=');
        // This also rejects an empty name, as in "=5". The value after "=" may be empty, and
        // splitting at the first "=" keeps any later one in the value.
        if (equals == std::string::npos || equals == 0) {
            *exitCode = BadArguments("expected NAME=VALUE, got " + arg);
            return false;
        }
        const std::string name = arg.substr(0, equals);
        const std::string text = arg.substr(equals + 1);
        // Looked up in the list read once before any change, not on the camera again.
        const UsbControl* control = UsbControls::Find(controls, name);
        if (control == nullptr) {
            std::fprintf(stderr,
                         "orvx-cli: the camera has no control %s (try: orvx-cli usb controls "
                         "%d); nothing was changed\n",
                         name.c_str(), index);
            *exitCode = kExitBadArguments;
            return false;
        }
        Assignment assignment{control, 0};
        std::string why;
        // A value that parses can still fail WhyNotValid; either problem stops the whole command
        // with exit 2 before anything is set.
        if (!ParseValue(*control, text, &assignment.value))
            why = "not a value of this control (" + RangeText(*control) + ")";
        else
            why = control->WhyNotValid(assignment.value);
        if (!why.empty()) {
            std::fprintf(stderr, "orvx-cli: %s=%s: %s; nothing was changed\n",
                         control->shortName.c_str(), text.c_str(), why.c_str());
            *exitCode = kExitBadArguments;
            return false;
        }
        assignments->push_back(assignment);
    }
    return true;
}

}  // namespace

int RunUsbControls(Args args) {
    if (args.empty())
        return BadArguments("missing camera INDEX");
    char* end = nullptr;
    const long index = std::strtol(args[0].c_str(), &end, 10);
    // Same rule as ParseIndex for the other usb commands: decimal, 0 to 1000, nothing trailing.
    if (args[0].empty() || *end != '\0' || index < 0 || index > 1000)
        return BadArguments("not a camera index: " + args[0]);
    OwnUsbRecording recording;
    UsbCapture usb(recording.Target());
    usb.EnumerateDevices();
    if (usb.devices.empty())
        return Fail("no USB camera found");
    const auto device = usb.devices.find(int32_t(index));
    if (device == usb.devices.end())
        return Fail("no USB camera with index " + std::to_string(index) +
                    " (try: orvx-cli usb list)");
    const std::string path = WideToAnsi(device->second.devicePath);
    std::string error;
    // Controls go through their own handle on the device path; the UsbCapture serves here only to
    // find that path.
    const std::unique_ptr<UsbControls> camera = UsbControls::Open(path, &error);
    if (camera == nullptr)
        return Fail(error);
    const std::vector<UsbControl> controls = camera->List();
    // INDEX alone lists the controls; an empty list is reported by whether the camera is gone.
    if (args.size() == 1) {
        if (controls.empty())
            return Fail(camera->gone()
                            ? "cannot list the controls of " + path + ": the camera is gone"
                            : "the camera " + path + " lists no controls");
        PrintControls(controls);
        return 0;
    }
    std::vector<Assignment> assignments;
    int exitCode = 0;
    if (!ParseAssignments(args.subspan(1), controls, int32_t(index), &assignments, &exitCode))
        return exitCode;
    int result = 0;
    for (const Assignment& a : assignments) {
        // One Set per pair in argument order; set.value is what the camera reads back, and it is
        // printed even when the set was refused.
        const UsbControlSet set = camera->Set(a.control->id, a.value);
        std::printf("%s=%s\n", a.control->shortName.c_str(),
                    a.control->ValueText(set.value).c_str());
        // A refusal does not stop the loop: the remaining pairs are still tried, and the command
        // exits 1.
        if (set.error != 0) {
            std::fprintf(stderr, "orvx-cli: %s=%lld refused: %s; it is %s\n",
                         a.control->shortName.c_str(), static_cast<long long>(a.value),
                         set.cause.c_str(), a.control->ValueText(set.value).c_str());
            result = kExitFailure;
        }
    }
    return result;
}

}  // namespace orvx::cli
