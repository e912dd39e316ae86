// The snapshot button of one emulated camera: the input device uvcvideo makes for a camera
// that reports a button, with its node /dev/input/eventM. Each open file gets its own events,
// as evdev gives them: a press is EV_KEY KEY_CAMERA 1, EV_SYN, EV_KEY KEY_CAMERA 0, EV_SYN.
//
// A file that grabs the device (EVIOCGRAB) gets every event alone until it lets go or closes.
// A descriptor of the node is an eventfd that is readable while events wait for that file, so
// poll, select and the toolkits' socket notifiers see it as they see a real one. Once the
// camera is pulled the node is gone (open and stat give ENOENT), reads give ENODEV and poll
// reports POLLERR | POLLHUP, as the kernel does; "replug" brings it back for new opens.
//
// Thread safety: every member function may be called from any thread; one private mutex guards
// the state and is never held while calling out of the emulator.
#pragma once

#include <linux/input.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvx::v4l2cam {

class EmulatedButton;

// One open file of the button node (shared by dup'ed descriptors).
struct ButtonHandle {
    EmulatedButton* button = nullptr;  // never destroyed: the emulator's objects live on
    int eventFd = -1;                  // readable while events wait (or once the camera is gone)
    bool nonBlocking = false;
    std::deque<input_event> pending;  // guarded by the button's lock
};

class EmulatedButton {
public:
    // path: "/dev/input/eventM"; number: M; name: what the input device calls itself (the
    // camera's card). pressEverySeconds > 0 presses on its own at that period from the first
    // open on (a thread "v4l2cam-button").
    EmulatedButton(std::string path, int number, std::string name, double pressEverySeconds);
    EmulatedButton(const EmulatedButton&) = delete;
    EmulatedButton& operator=(const EmulatedButton&) = delete;

    const std::string& path() const { return path_; }
    int number() const { return number_; }

    // A new open file, or nullptr with *error set (ENOENT once pulled, EACCES when denied,
    // or the eventfd's errno).
    std::shared_ptr<ButtonHandle> Open(int flags, int* error);
    // The last descriptor of handle was closed.
    void Release(const std::shared_ptr<ButtonHandle>& handle);
    // read(2) on handle: whole events only; bytes read, or -1 with errno (EINVAL for a buffer
    // smaller than one event, EAGAIN when none waits on a non-blocking file, ENODEV once pulled).
    long Read(ButtonHandle* handle, void* data, size_t size);
    // ioctl(2) on handle: the name (EVIOCGNAME), the version, the id, and EVIOCGRAB (arg is
    // the value: nonzero grabs, so that only this file gets the events, as evdev does; EBUSY
    // when another file holds the grab, EINVAL for a release it does not hold). 0 or the
    // errno (ENOTTY).
    int Ioctl(ButtonHandle* handle, unsigned long request, void* arg);

    // One press and release, queued for every open file.
    void Press();
    // The camera was pulled (every open file wakes with an error) or plugged in again.
    void SetUnplugged(bool unplugged);
    bool unplugged() const;
    // Open fails with EACCES while denied.
    void SetDenied(bool denied);

private:
    void QueuePress();    // lock held
    void StartPresser();  // lock held

    const std::string path_;
    const int number_;
    const std::string name_;
    const double pressEverySeconds_;

    mutable std::mutex lock_;
    std::condition_variable changed_;  // events queued, or the camera pulled
    std::vector<std::shared_ptr<ButtonHandle>> open_;
    const ButtonHandle* grabber_ = nullptr;  // the file that grabbed the device, or none
    bool unplugged_ = false;
    bool denied_ = false;
    bool presserStarted_ = false;
};

}  // namespace orvx::v4l2cam
