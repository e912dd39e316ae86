#include "termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace orvx {

namespace {

std::atomic<int> gWriteFd{-1};

void OnTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const int fd = gWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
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
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    readFd_ = fds[0];
    gWriteFd.store(fds[1]);
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    for (const int signalNumber : kSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        SetHandler(signalNumber, OnTerminationSignal);
        handled_.push_back(signalNumber);
    }
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) {
        return;
    }
    for (const int signalNumber : handled_)
        SetHandler(signalNumber, SIG_DFL);
    const int writeFd = gWriteFd.exchange(-1);
    close(writeFd);
    close(readFd_);
}

void TerminationSignals::Drain() {
    unsigned char received[16];
    for (;;) {
        const ssize_t count = read(readFd_, received, sizeof received);
        if (count <= 0) {
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            try {
                onSignal_(received[i]);
            } catch (...) {
            }
        }
    }
}

}  // namespace orvx
