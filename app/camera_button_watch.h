// CameraButtonWatch: listens to the snapshot button of the running USB camera and calls back
// on each press, whether or not the window has the focus (the user's hands are on the probe).
//
// The button's node (camera_button.h finds it through sysfs) is grabbed, so that the desktop
// does not also deliver its presses as the camera key, and read without blocking on the
// UI thread, woken by a QSocketNotifier: a press is a few bytes, and the callback starts a
// snapshot or a recording, which belong to that thread anyway. A camera pulled while watched
// makes the node report an error: the watch ends at once, closing the node.
//
// When the node cannot be opened for want of permission, the watch says once per program on
// standard error how to get access (ButtonAccessHint); the help page says the same.
//
// Owner thread: the UI thread, for every member.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace orvx {

class CameraButtonWatch {
public:
    enum class State {
        Idle,      // nothing watched
        Watching,  // the button's node is open
        NoButton,  // the camera has no button (or its entries cannot be read)
        NoAccess,  // the node exists but may not be read (EACCES, EPERM)
        Failed,    // the node could not be opened for another reason (said on stderr)
    };

    // onPress: called on the UI thread for every press; it may Stop() or Watch() again.
    // sysRoot and devRoot as for FindCameraButton.
    explicit CameraButtonWatch(std::function<void()> onPress, std::string sysRoot = "/sys",
                               std::string devRoot = "/dev");
    ~CameraButtonWatch();
    CameraButtonWatch(const CameraButtonWatch&) = delete;
    CameraButtonWatch& operator=(const CameraButtonWatch&) = delete;

    // Ends any earlier watch, then watches the button of the camera at videoNode.
    State Watch(const std::string& videoNode);
    // Closes the node; nothing is called back afterwards.
    void Stop();

    State state() const { return state_; }
    const std::string& node() const { return node_; }  // "" when no button was found
    // Presses seen since the program started (for tests and the log).
    unsigned presses() const { return presses_; }
    // The watched node is grabbed (EVIOCGRAB): its presses reach only this watch, not the
    // desktop, which would otherwise hand them to the focused window as the camera key too.
    bool grabbed() const { return grabbed_; }

private:
    void OnReadable();

    std::function<void()> onPress_;
    const std::string sysRoot_;
    const std::string devRoot_;
    State state_ = State::Idle;
    std::string node_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    unsigned presses_ = 0;
    bool accessHintGiven_ = false;
    bool inNotifier_ = false;
    bool grabbed_ = false;  // OnReadable runs, called by the notifier's signal
};

}  // namespace orvx
