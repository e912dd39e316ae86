#include "termination_signals.h"

#include <QSocketNotifier>

namespace orvx {

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    if (!pipe_.Installed())
        return;
    notifier_ = new QSocketNotifier(pipe_.ReadFd(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
}

// The notifier (a child) goes before the pipe it watches is closed.
TerminationSignals::~TerminationSignals() {
    delete notifier_;
}

void TerminationSignals::Drain() {
    for (const int signalNumber : pipe_.TakeSignals()) {
        try {
            onSignal_(signalNumber);
        } catch (...) {
        }
    }
}

}  // namespace orvx
