// SIGTERM, SIGINT and SIGHUP (the terminal that started the viewer was closed) end the viewer
// like its close button: every running recording is finalised first. The signals arrive
// through a TerminationSignalPipe (base/termination_signal_pipe.h, which says what the handler
// does and that a signal ignored at start stays ignored); a socket notifier on the
// user-interface thread reads the pipe and runs the handler there.
#pragma once

#include <QObject>
#include <functional>

#include "base/termination_signal_pipe.h"

class QSocketNotifier;

namespace orvx {

class TerminationSignals : public QObject {
public:
    // User-interface thread. Installs the handlers for kSignals; onSignal runs on
    // this thread with the signal number, once per delivered signal. Only one object may
    // exist at a time. Failure to create the pipe leaves the default actions in place.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    // Restores the default actions of the signals it handled and closes the pipe.
    ~TerminationSignals() override;

    bool Installed() const { return notifier_ != nullptr; }

private:
    void Drain();

    std::function<void(int)> onSignal_;
    TerminationSignalPipe pipe_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace orvx
