// TerminationSignalPipe: SIGTERM, SIGINT and SIGHUP (the terminal was closed) turned into
// bytes on a pipe, so that a program can end its work properly (finalise a recording) instead
// of being ended mid-way. The signal handler only writes the signal number into the pipe, the
// one async-signal-safe thing it does; the program reads it where it is safe: an event loop
// watches ReadFd(), a polling loop calls TakeSignals(). A signal that the process started with
// ignored stays ignored: "nohup orvx" keeps running when its terminal closes, and a background
// job of a script is not ended by the terminal's Ctrl+C.
//
//   TerminationSignalPipe signals;
//   while (working) { ...; if (!signals.TakeSignals().empty()) break; }
//
// One object at a time per process (the handlers are process-wide). Construct, read and
// destroy it on one thread.
#pragma once

#include <csignal>
#include <vector>

namespace orvx {

class TerminationSignalPipe {
public:
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

    // Installs the handlers for the members of kSignals not ignored at start. When the pipe
    // cannot be created nothing is installed (Installed() false): the default actions stay.
    TerminationSignalPipe();
    // Restores the default actions of the signals it handled and closes the pipe.
    ~TerminationSignalPipe();
    TerminationSignalPipe(const TerminationSignalPipe&) = delete;
    TerminationSignalPipe& operator=(const TerminationSignalPipe&) = delete;

    bool Installed() const { return readFd_ >= 0; }
    // The pipe's reading end (non-blocking), readable while a signal waits; -1 when not
    // installed.
    int ReadFd() const { return readFd_; }
    // The signals delivered since the last call, in order of delivery; empty when none.
    // Never blocks.
    std::vector<int> TakeSignals();

private:
    int readFd_ = -1;
    std::vector<int> handled_;  // the members of kSignals that were not ignored at start
};

// "SIGTERM", "SIGINT", "SIGHUP", else "a signal".
const char* TerminationSignalName(int signalNumber);

}  // namespace orvx
