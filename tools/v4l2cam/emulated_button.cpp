// The emulated camera's button: its open files, their events, reads and the pulled state.
#include "tools/v4l2cam/emulated_button.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "tools/v4l2cam/libc_calls.h"

namespace orvx::v4l2cam {
namespace {

// Makes the file's eventfd readable (poll wakes).
void Signal(int eventFd) {
    // The eventfd counter adds up writes, so repeated signals before a drain still leave one
    // readable descriptor.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(eventFd, &one, sizeof one);
}

// The descriptor is non-blocking and a read takes the whole counter back to zero, so the loop ends
// at the first failing read (EAGAIN) and poll stops reporting it readable.
void Drain(int eventFd) {
    uint64_t count = 0;
    while (libc::Read(eventFd, &count, sizeof count) > 0) {
    }
}

input_event Event(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);  // evdev's default clock
    event.input_event_sec = now.tv_sec;
    // Whole microseconds, truncated: 1,234,567,890 ns gives 1,234,567 us.
    event.input_event_usec = now.tv_nsec / 1000;
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

}  // namespace

EmulatedButton::EmulatedButton(std::string path, int number, std::string name,
                               double pressEverySeconds)
    : path_(std::move(path)),
      number_(number),
      name_(std::move(name)),
      pressEverySeconds_(pressEverySeconds) {}

std::shared_ptr<ButtonHandle> EmulatedButton::Open(int flags, int* error) {
    std::lock_guard guard(lock_);
    // A pulled camera reports ENOENT even while also denied, since unplugged_ is checked first.
    if (unplugged_ || denied_) {
        *error = unplugged_ ? ENOENT : EACCES;
        return nullptr;
    }
    auto handle = std::make_shared<ButtonHandle>();
    handle->button = this;
    handle->nonBlocking = (flags & O_NONBLOCK) != 0;
    handle->eventFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (handle->eventFd < 0) {
        *error = errno;
        return nullptr;
    }
    open_.push_back(handle);
    // Called under lock_; the first open starts the periodic presser, and later opens find it
    // already started.
    StartPresser();
    return handle;
}

void EmulatedButton::Release(const std::shared_ptr<ButtonHandle>& handle) {
    {
        std::lock_guard guard(lock_);
        // The handle leaves open_ before its eventfd is closed, so a press, which walks open_
        // under the lock, never writes to a closed or reused descriptor number.
        open_.erase(std::remove(open_.begin(), open_.end(), handle), open_.end());
        // Closing the grabbing file ends the grab, so every remaining file gets events again.
        if (grabber_ == handle.get())
            grabber_ = nullptr;
    }
    libc::Close(handle->eventFd);
}

long EmulatedButton::Read(ButtonHandle* handle, void* data, size_t size) {
    // Only whole events are returned, so a buffer smaller than one event can never be filled.
    if (size < sizeof(input_event)) {
        errno = EINVAL;
        return -1;
    }
    std::unique_lock lock(lock_);
    if (!handle->nonBlocking)
        changed_.wait(lock, [&] { return unplugged_ || !handle->pending.empty(); });
    // Pulled wins over waiting events: queued events are no longer delivered once the camera is
    // gone.
    if (unplugged_) {
        errno = ENODEV;
        return -1;
    }
    if (handle->pending.empty()) {
        errno = EAGAIN;
        return -1;
    }
    size_t count = 0;
    auto* events = static_cast<input_event*>(data);
    // A buffer two and a half events long takes two events; the rest stay queued for the next
    // read.
    while (!handle->pending.empty() && (count + 1) * sizeof(input_event) <= size) {
        events[count++] = handle->pending.front();
        handle->pending.pop_front();
    }
    if (handle->pending.empty())
        Drain(handle->eventFd);
    return long(count * sizeof(input_event));
}

int EmulatedButton::Ioctl(ButtonHandle* handle, unsigned long request, void* arg) {
    // Here arg carries the grab value itself, not a pointer, so a null arg means release.
    if (request == EVIOCGRAB) {
        std::lock_guard guard(lock_);
        if (arg != nullptr) {
            if (grabber_ != nullptr)
                return EBUSY;
            grabber_ = handle;
        } else {
            if (grabber_ != handle)
                return EINVAL;
            grabber_ = nullptr;
        }
        return 0;
    }
    if (arg == nullptr)
        return EFAULT;
    // EVIOCGNAME carries the caller's buffer size in the request, so it is matched by type, number
    // and direction and the size is read from the request.
    if (_IOC_TYPE(request) == 'E' && _IOC_NR(request) == _IOC_NR(EVIOCGNAME(0)) &&
        _IOC_DIR(request) == _IOC_READ) {
        const size_t capacity = _IOC_SIZE(request);
        if (capacity == 0)
            return 0;
        // Capacity 4 with a 10-character name copies 3 characters and the terminator; capacity 0
        // returned above without writing.
        const size_t length = std::min(capacity - 1, name_.size());
        std::memcpy(arg, name_.data(), length);
        static_cast<char*>(arg)[length] = '\0';
        return 0;
    }
    switch (request) {
        case EVIOCGVERSION:
            *static_cast<int*>(arg) = EV_VERSION;
            return 0;
        case EVIOCGID: {
            input_id id{};
            // Only the bus type is filled; vendor, product and version stay zero.
            id.bustype = BUS_USB;
            *static_cast<input_id*>(arg) = id;
            return 0;
        }
        default:
            return ENOTTY;
    }
}

void EmulatedButton::Press() {
    std::lock_guard guard(lock_);
    QueuePress();
}

void EmulatedButton::QueuePress() {
    // Caller holds lock_; a pulled camera queues nothing.
    if (unplugged_)
        return;
    for (const auto& handle : open_) {
        // While a file holds the grab only it receives the press; other files get nothing for it.
        if (grabber_ != nullptr && grabber_ != handle.get())
            continue;
        // Only the empty-to-nonempty change signals; otherwise the eventfd is already readable
        // until Read drains it.
        const bool wasEmpty = handle->pending.empty();
        handle->pending.push_back(Event(EV_KEY, KEY_CAMERA, 1));
        handle->pending.push_back(Event(EV_SYN, SYN_REPORT, 0));
        handle->pending.push_back(Event(EV_KEY, KEY_CAMERA, 0));
        handle->pending.push_back(Event(EV_SYN, SYN_REPORT, 0));
        if (wasEmpty)
            Signal(handle->eventFd);
    }
    changed_.notify_all();
}

void EmulatedButton::StartPresser() {
    // Starts at most once per button; presserStarted_ is never reset.
    if (pressEverySeconds_ <= 0 || presserStarted_)
        return;
    presserStarted_ = true;
    // Lives as long as the process: the emulator's objects are never destroyed.
    std::thread([this] {
        pthread_setname_np(pthread_self(), "v4l2cam-button");
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(pressEverySeconds_));
        std::unique_lock lock(lock_);
        // Due times advance by whole periods from the first one, so a late wake does not push
        // later presses back; the wait releases lock_ meanwhile.
        for (auto due = std::chrono::steady_clock::now() + period;; due += period) {
            // Other changes notify too: only the period's end presses.
            while (changed_.wait_until(lock, due) != std::cv_status::timeout) {
            }
            // Presses even with no file open, in which case nothing is queued.
            QueuePress();
        }
    }).detach();
}

void EmulatedButton::SetUnplugged(bool unplugged) {
    std::lock_guard guard(lock_);
    unplugged_ = unplugged;
    if (unplugged) {
        // Replugging writes nothing and drains nothing; existing eventfds keep whatever count they
        // have.
        for (const auto& handle : open_)
            Signal(handle->eventFd);  // poll wakes and reports the error
    }
    changed_.notify_all();
}

bool EmulatedButton::unplugged() const {
    std::lock_guard guard(lock_);
    return unplugged_;
}

void EmulatedButton::SetDenied(bool denied) {
    std::lock_guard guard(lock_);
    // Only later opens see this; files already open keep working.
    denied_ = denied;
}

}  // namespace orvx::v4l2cam
