/*
 * A process-wide atomic holds the pipe's write end, so the signal handler, which cannot reach the
 * object, can write one byte per signal. The constructor creates the pipe and installs the
 * handlers. TakeSignals drains the read end. The destructor restores the default actions before it
 * closes both ends.
 */
#include "base/termination_signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace orvx {

namespace {

// -1 means no pipe; the handler then writes nothing.
std::atomic<int> gWriteFd{-1};

void OnTerminationSignal(int signalNumber) {
    // write may change errno, and the interrupted code must find its own value afterwards.
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // Every number in kSignals fits in one byte, so TakeSignals reads each byte back as the
        // signal number.
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a pending request; losing this byte loses nothing.
        [[maybe_unused]] ssize_t written = write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void SetHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes many system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

TerminationSignalPipe::TerminationSignalPipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readFd_ = fds[0];
    gWriteFd.store(fds[1]);
    for (const int signalNumber : kSignals) {
        struct sigaction current {};
        // A signal ignored at start is neither handled nor recorded in handled_, so the destructor
        // leaves it ignored too.
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        SetHandler(signalNumber, OnTerminationSignal);
        handled_.push_back(signalNumber);
    }
}

TerminationSignalPipe::~TerminationSignalPipe() {
    if (readFd_ < 0)
        return;
    // Handlers are reset first, and the write end is swapped out of gWriteFd before it is closed,
    // so a later handler call finds -1.
    for (const int signalNumber : handled_)
        SetHandler(signalNumber, SIG_DFL);
    close(gWriteFd.exchange(-1));
    close(readFd_);
}

std::vector<int> TerminationSignalPipe::TakeSignals() {
    std::vector<int> signals;
    if (readFd_ < 0)
        return signals;
    unsigned char received[16];
    for (;;) {
        const ssize_t count = read(readFd_, received, sizeof received);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero, or any error other than EINTR (including EAGAIN once the non-blocking
        // pipe is empty), ends the drain.
        if (count <= 0)
            return signals;
        signals.insert(signals.end(), received, received + count);
    }
}

const char* TerminationSignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace orvx
