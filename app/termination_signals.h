// SIGTERM, SIGINT and SIGHUP (the terminal that started the viewer was closed) end the viewer
// like its close button: every running recording is finalised first. The signal handler only writes
// the signal number into a pipe (the one async-signal-safe thing it does); a socket notifier on the
// user-interface thread reads it and runs the handler there. A signal that the process started
// with ignored stays ignored: "nohup orvx" keeps running when its terminal closes, and a
// background job of a script is not ended by the terminal's Ctrl+C.
#pragma once

#include <QObject>
#include <csignal>
#include <functional>
#include <vector>

class QSocketNotifier;

namespace orvx {

class TerminationSignals : public QObject {
public:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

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
    QSocketNotifier* notifier_ = nullptr;
    int readFd_ = -1;
    std::vector<int> handled_;  // the members of kSignals that were not ignored at start
};

}  // namespace orvx
