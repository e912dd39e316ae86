/*
 * Finds the input event node that carries a USB camera's snapshot key and counts the presses on
 * it. FindCameraButton turns the video node into its videoN name and resolves that name to its USB
 * interface folder under sysRoot. It then scans the interface's inputK folders for one whose key
 * capability bitmap has KEY_CAMERA, and returns the devRoot path of that folder's eventM child.
 * ReadButtonPresses then drains a non-blocking descriptor of that node, and ButtonAccessHint words
 * the message for a node that cannot be opened. No state is kept between calls.
 */
#include "capture/usb/camera_button.h"

#include <linux/input.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvx {
namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// "videoN" of the node, following links (/dev/v4l/by-id/... -> ../../video2).
std::string VideoName(const std::string& videoNode) {
    // A name that already starts with "video" is used as it is. Only other names, such as by-id
    // links, go through canonical, and a failed resolution gives "" so the caller stops.
    std::string name = fs::path(videoNode).filename().string();
    if (StartsWith(name, "video"))
        return name;
    std::error_code error;
    const fs::path real = fs::canonical(videoNode, error);
    return error ? std::string() : real.filename().string();
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The "eventM" child of an input device's folder; "" when it has none.
std::string EventChild(const fs::path& inputFolder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(inputFolder, error)) {
        const std::string name = entry.path().filename().string();
        // The length check skips a bare "event". The first match in directory order wins, and an
        // unreadable folder ends the loop at once and gives "".
        if (StartsWith(name, "event") && name.size() > 5)
            return name;
    }
    return "";
}

}  // namespace

bool KeyBitmapHas(std::string_view bitmap, int code) {
    constexpr int kBitsPerWord = int(sizeof(unsigned long) * CHAR_BIT);
    std::vector<unsigned long> words;  // as printed: the highest first
    std::istringstream in{std::string(bitmap)};
    std::string word;
    while (in >> word) {
        size_t used = 0;
        unsigned long value = 0;
        try {
            // stoul throws on a word that is not hexadecimal or is too large. A word with trailing
            // characters that are not hex digits is caught by comparing used with its length.
            value = std::stoul(word, &used, 16);
        } catch (const std::exception&) {
            return false;
        }
        if (used != word.size())
            return false;
        words.push_back(value);
    }
    // Words are printed highest first, so the bit lives in the word counted from the end. With
    // 64-bit longs, code 212 gives index 3 and bit 20, read from words[size - 4]. A negative code
    // or too few words gives false.
    const size_t index = size_t(code / kBitsPerWord);
    if (code < 0 || index >= words.size())
        return false;
    return (words[words.size() - 1 - index] >> (code % kBitsPerWord) & 1ul) != 0;
}

std::optional<std::string> FindCameraButton(const std::string& videoNode,
                                            const std::string& sysRoot,
                                            const std::string& devRoot) {
    const std::string video = VideoName(videoNode);
    if (video.empty())
        return std::nullopt;
    std::error_code error;
    const fs::path interface =
        fs::canonical(fs::path(sysRoot) / "class/video4linux" / video / "device", error);
    if (error)
        return std::nullopt;
    for (const fs::directory_entry& entry : fs::directory_iterator(interface / "input", error)) {
        const std::string name = entry.path().filename().string();
        // An unreadable capabilities file gives an empty first line, which parses to no words and
        // so never has KEY_CAMERA.
        if (!StartsWith(name, "input") ||
            !KeyBitmapHas(FirstLine(entry.path() / "capabilities/key"), KEY_CAMERA)) {
            continue;
        }
        const std::string event = EventChild(entry.path());
        if (!event.empty())
            return devRoot + "/input/" + event;
    }
    return std::nullopt;
}

ButtonReadResult ReadButtonPresses(int fd) {
    ButtonReadResult result;
    input_event events[16];
    for (;;) {
        // Reads as many whole events as fit and repeats until the queue is empty. EAGAIN is the
        // normal end, leaving gone false and error 0.
        const ssize_t got = read(fd, events, sizeof events);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN) {
                result.gone = true;
                result.error = errno;
            }
            return result;
        }
        if (got == 0) {
            result.gone = true;  // evdev never ends a stream: treat it as the device gone
            return result;
        }
        // Only key-down events (value 1) count, so releases (0) and autorepeats (2) add nothing.
        for (size_t i = 0; i < size_t(got) / sizeof(input_event); ++i) {
            if (events[i].type == EV_KEY && events[i].code == KEY_CAMERA && events[i].value == 1)
                ++result.presses;
        }
    }
}

std::string ButtonAccessHint(const std::string& node) {
    // Not the "input" group: that would open every keyboard to the user's programs.
    return "the camera's button (" + node +
           ") cannot be read: no permission. Install the orvx package, whose udev rule "
           "/usr/lib/udev/rules.d/70-orvx-camera-button.rules gives the logged-in user the "
           "buttons of USB cameras, then plug the camera in again";
}

}  // namespace orvx
