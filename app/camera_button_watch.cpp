#include "app/camera_button_watch.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capture/usb/camera_button.h"

namespace orvx {

CameraButtonWatch::CameraButtonWatch(std::function<void()> onPress, std::string sysRoot,
                                     std::string devRoot)
    : onPress_(std::move(onPress)), sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

CameraButtonWatch::~CameraButtonWatch() {
    Stop();
}

CameraButtonWatch::State CameraButtonWatch::Watch(const std::string& videoNode) {
    Stop();
    const std::optional<std::string> node = FindCameraButton(videoNode, sysRoot_, devRoot_);
    if (!node) {
        state_ = State::NoButton;
        return state_;
    }
    node_ = *node;
    fd_ = open(node_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int cause = errno;
        if (cause == EACCES || cause == EPERM) {
            state_ = State::NoAccess;
            if (!accessHintGiven_) {
                std::fprintf(stderr, "orvx: %s\n", ButtonAccessHint(node_).c_str());
                accessHintGiven_ = true;
            }
        } else {
            state_ = State::Failed;
            std::fprintf(stderr, "orvx: cannot open the camera's button %s: %s\n", node_.c_str(),
                         std::strerror(cause));
        }
        return state_;
    }
    // The button is a key to the desktop too, which would hand it to the focused window as
    // the camera key: one press would act twice. Grabbed, its presses come only here.
    grabbed_ = ioctl(fd_, EVIOCGRAB, 1) == 0;
    if (!grabbed_) {
        std::fprintf(stderr,
                     "orvx: the camera's button %s is held by another program (%s); a press "
                     "may reach ORVX twice while its window has the focus\n",
                     node_.c_str(), std::strerror(errno));
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { OnReadable(); });
    state_ = State::Watching;
    return state_;
}

void CameraButtonWatch::Stop() {
    // Before the descriptor goes: a notifier must never watch a closed one. Inside its own
    // signal (a press or the camera pulled) it may not be deleted at once.
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
        if (inNotifier_) {
            notifier_.release()->deleteLater();
        } else {
            notifier_.reset();
        }
    }
    grabbed_ = false;  // closing the node lets the grab go
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    state_ = State::Idle;
    node_.clear();
}

void CameraButtonWatch::OnReadable() {
    inNotifier_ = true;
    const ButtonReadResult result = ReadButtonPresses(fd_);
    if (result.gone) {
        // The camera was pulled (ENODEV) or the node failed: its loss report ends the camera;
        // the watch ends here so the notifier does not fire again and again.
        Stop();
    }
    for (int i = 0; i < result.presses; ++i) {
        ++presses_;
        onPress_();
    }
    inNotifier_ = false;
}

}  // namespace orvx
