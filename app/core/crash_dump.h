// Crash dump writer: when the process dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) or std::terminate (an exception that nothing caught), it writes a text dump
// "ORVX_Dump_v1.0-YYYYMMDD-HHMMSS.dmp" (local time) into DataFolder() and ends the process.
//
// The dump holds the signal and its code, the fault address, the thread's id and name, a
// backtrace and /proc/self/maps. It is written with async-signal-safe calls only: the path is
// prepared when the writer is installed, and the time is formatted with our own arithmetic from
// time() and the UTC offset that held at installation.
//
// The process always ends, also when no dump could be written: the signal is raised again with
// its default action, so the exit status shows it (std::terminate ends with SIGABRT).
#pragma once

#include <csignal>
#include <ctime>
#include <string>

namespace orvx {

// Installs the handlers for every thread of the process. Call once, first thing at start, on
// the main thread. folder (UTF-8) is where dumps go; empty means DataFolder(), created when
// missing. Later calls replace the folder.
void InstallCrashDumpWriter(const std::string& folder = {});

// Writes one dump for signal (info may be null) into the installed folder. 1 when a dump file
// was written, -1 otherwise. Async-signal-safe; meant for the handlers, and for tests.
int WriteCrashDump(int signal, const siginfo_t* info);

// Says that the program is ending on the calling thread (its display went away and the
// recordings are being finalised before exit). The toolkit's other threads may then fault on the
// dead display connection; from now on a thread that faults waits up to graceSeconds for this
// one to end the program, so that no dump tells of a crash that was an orderly end. A program
// that has not ended by then is dumped as usual. Async-signal-safe.
void ExpectProgramEndFromThisThread(int graceSeconds = 20);

// The dump file name for a local time given as seconds since the epoch plus the UTC offset in
// seconds: "ORVX_Dump_v1.0-20240305-070809.dmp". Writes at most size bytes including the
// terminating zero into name. Async-signal-safe.
void FormatCrashDumpName(time_t utcSeconds, long utcOffsetSeconds, char* name, size_t size);

}  // namespace orvx
