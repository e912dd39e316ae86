/*
 * Writes a text crash report from fatal-signal handlers and from the std::terminate handler, then
 * ends the process with the original signal. InstallCrashDumpWriter prepares all shared state in
 * globals (folder, UTC offset, alternate stack, a warmed-up backtrace) so the handlers need no
 * allocation. OnFatalSignal and OnTerminate both go through DumpOnce, which lets only the first
 * caller run WriteCrashDump and WriteReport, then EndWithDefaultAction re-raises. Text goes out
 * through the Out buffer and hand-written date arithmetic rather than stdio or localtime.
 * ExpectProgramEndFromThisThread marks a thread as ending the program, so faults on other threads
 * wait before dumping.
 */
#include "app/core/crash_dump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>

#include "base/folders.h"
#include "base/text.h"

namespace orvx {
namespace {

// Everything the handlers need is prepared here at installation; the handlers only read it.
constexpr size_t kFolderBytes = 3800;
// "ORVX_Dump_v1.0-YYYYMMDD-HHMMSS.dmp" is 34 characters plus the terminating zero, well inside
// this room.
constexpr size_t kNameBytes = 64;
char g_folder[kFolderBytes];  // ends in '/', zero-terminated; empty: no dump possible
// Captured once at installation, so every dump uses the offset in force then.
long g_utcOffsetSeconds = 0;
// Only OnTerminate fills this; while it stays empty, the report has no reason line.
char g_reason[512];  // what std::terminate knows about the exception
// Set by the first DumpOnce; it is never reset, so at most one dump is written per process.
std::atomic<bool> g_dumping{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handlers need a lock-free flag");
// Holds a kernel thread id from SYS_gettid, compared against the faulting thread's id in
// AwaitTheProgramsEnd.
std::atomic<long> g_endingThread{0};  // the thread ending the program, 0 while none is
// Counted as 20 ticks of 50 ms per second.
std::atomic<int> g_endGraceSeconds{0};
static_assert(std::atomic<long>::is_always_lock_free, "the handlers need a lock-free thread id");

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kAlternateStackBytes = 64 * 1024;
// Static storage, so the alternate stack exists before any handler runs and needs no allocation.
alignas(16) char g_alternateStack[kAlternateStackBytes];

// --- async-signal-safe text output -------------------------------------------------------

class Out {
public:
    // Buffers characters and sends them with write(2) alone; it flushes when the buffer fills and
    // on destruction.
    explicit Out(int fd) : fd_(fd) {}
    ~Out() { Flush(); }
    Out& Text(const char* text) {
        while (*text != '\0')
            Char(*text++);
        return *this;
    }
    // Digits are collected in reverse and padded with zeros up to minimumDigits: Decimal(7, 2)
    // gives "07". A 64-bit value has at most 20 digits.
    Out& Decimal(unsigned long long value, int minimumDigits = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 || count < minimumDigits);
        while (count > 0)
            Char(digits[--count]);
        return *this;
    }
    Out& Signed(long long value) {
        if (value < 0)
            Char('-');
        // The negation is done in unsigned arithmetic, so the most negative long long still prints
        // correctly.
        return Decimal(value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                 : static_cast<unsigned long long>(value));
    }
    Out& Hex(unsigned long long value) {
        Text("0x");
        // Always 16 digits: 255 prints as 0x00000000000000ff.
        for (int shift = 60; shift >= 0; shift -= 4)
            Char("0123456789abcdef"[(value >> shift) & 15]);
        return *this;
    }
    void Flush() {
        size_t done = 0;
        while (done < used_) {
            // Partial writes are resumed; on an error or a zero-byte write the rest of the buffer
            // is dropped and used_ still resets.
            const ssize_t put = write(fd_, buffer_ + done, used_ - done);
            if (put <= 0)
                break;
            done += static_cast<size_t>(put);
        }
        used_ = 0;
    }

private:
    void Char(char c) {
        if (used_ == sizeof buffer_)
            Flush();
        buffer_[used_++] = c;
    }
    int fd_;
    char buffer_[512];
    size_t used_ = 0;
};

struct CivilTime {
    long long year;
    unsigned month, day, hour, minute, second;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
CivilTime ToCivil(long long seconds) {
    // Example: seconds 0 gives days 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306,
    // shiftedMonth 10, and so 1970-01-01 00:00:00.
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    // Floors toward the past: seconds -1 gives days -1 and rest 86399, that is 1969-12-31
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    // Integer division truncates toward zero, so negative day counts are shifted first to get the
    // floor.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    CivilTime t{};
    t.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Months are counted from March, so shiftedMonth 10 and 11 are January and February, which
    // belong to the following year; hence the +1 below.
    t.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    t.year = static_cast<long long>(yearOfEra) + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = static_cast<unsigned>(rest / 3600);
    t.minute = static_cast<unsigned>(rest / 60 % 60);
    t.second = static_cast<unsigned>(rest % 60);
    return t;
}

// Appends value with at least width digits to buffer at *at (bounded by size - 1).
void PutDigits(char* buffer, size_t size, size_t* at, long long value, int width) {
    char digits[24];
    int count = 0;
    // A negative value prints as zeros.
    unsigned long long rest = value < 0 ? 0 : static_cast<unsigned long long>(value);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 || count < width);
    // Stops one byte before size, leaving room for the terminating zero that the callers write.
    while (count > 0 && *at + 1 < size)
        buffer[(*at)++] = digits[--count];
}

void PutText(char* buffer, size_t size, size_t* at, const char* text) {
    while (*text != '\0' && *at + 1 < size)
        buffer[(*at)++] = *text++;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

void CopyMaps(int fd) {
    // The memory map is copied raw with open, read and write only, which are async-signal-safe.
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    char block[4096];
    for (;;) {
        const ssize_t got = read(maps, block, sizeof block);
        if (got <= 0)
            break;
        if (write(fd, block, static_cast<size_t>(got)) != got)
            break;
    }
    close(maps);
}

void WriteReport(int fd, int signal, const siginfo_t* info) {
    const time_t now = time(nullptr);
    const CivilTime t = ToCivil(static_cast<long long>(now) + g_utcOffsetSeconds);
    char threadName[17] = {};
    // The kernel name is at most 16 bytes, so the 17th byte stays zero.
    prctl(PR_GET_NAME, threadName, 0, 0, 0);
    {
        // This scope flushes the header before backtrace_symbols_fd writes to fd directly; without
        // it, the header would land after the backtrace.
        Out out(fd);
        out.Text("ORVX crash dump v1.0\n");
        out.Text("signal: ")
            .Decimal(static_cast<unsigned>(signal))
            .Text(" (")
            .Text(SignalName(signal));
        out.Text(")");
        if (info != nullptr)
            out.Text(", code ").Signed(info->si_code);
        out.Text("\nfault address: ");
        // info is null for std::terminate, which prints no code and an address of zero.
        out.Hex(info != nullptr ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
        out.Text("\nprocess: ").Decimal(static_cast<unsigned>(getpid()));
        out.Text("\nthread: ").Signed(syscall(SYS_gettid)).Text(" \"").Text(threadName).Text("\"");
        out.Text("\nlocal time: ").Signed(t.year).Text("-").Decimal(t.month, 2).Text("-");
        out.Decimal(t.day, 2).Text(" ").Decimal(t.hour, 2).Text(":").Decimal(t.minute, 2);
        out.Text(":").Decimal(t.second, 2).Text(" (UTC offset ").Signed(g_utcOffsetSeconds);
        out.Text(" s)\n");
        if (g_reason[0] != '\0')
            out.Text("reason: ").Text(g_reason).Text("\n");
        out.Text("\nbacktrace:\n");
    }
    void* frames[64];
    const int depth = backtrace(frames, 64);
    backtrace_symbols_fd(frames, depth, fd);
    // The temporary Out flushes at the end of this statement, before CopyMaps writes to fd
    // directly.
    Out(fd).Text("\n/proc/self/maps:\n");
    CopyMaps(fd);
}

[[noreturn]] void EndWithDefaultAction(int signal) {
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // 128 plus the signal number is the status a shell shows for a process ended by that signal.
    _exit(128 + signal);  // not reached unless the signal was ignored somehow
}

// Only the first crashing thread writes; a second one waits for the first to end the process.
void DumpOnce(int signal, const siginfo_t* info) {
    // exchange lets exactly one caller through; any later one sleeps 100 times 50 ms (5 s), then
    // returns and ends the process itself.
    if (!g_dumping.exchange(true)) {
        WriteCrashDump(signal, info);
        return;
    }
    for (int i = 0; i < 100; ++i) {
        const timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
    }
}

// A fault on another thread than the one ending the program waits for that end.
void AwaitTheProgramsEnd() {
    const long ending = g_endingThread.load();
    // No ending thread has been declared, or the faulting thread is that one: dump at once.
    if (ending == 0 || ending == syscall(SYS_gettid))
        return;
    const timespec tick{0, 50'000'000};
    // Example: graceSeconds 20 gives 400 ticks of 50 ms; if the program is still alive afterwards,
    // this thread goes on to dump.
    for (int i = g_endGraceSeconds.load() * 20; i > 0; --i)
        nanosleep(&tick, nullptr);
}

void OnFatalSignal(int signal, siginfo_t* info, void* /*context*/) {
    // errno is saved and restored so that the dump's calls do not change the value seen by the
    // interrupted code.
    const int savedErrno = errno;
    AwaitTheProgramsEnd();
    DumpOnce(signal, info);
    errno = savedErrno;
    EndWithDefaultAction(signal);
}

void OnTerminate() {
    // Not a signal context: we may still ask the exception what it was.
    const char* what = "no exception";
    // current_exception is non-null only when terminate runs while an exception is being handled;
    // rethrowing it is the only way to reach what().
    if (const std::exception_ptr current = std::current_exception()) {
        what = "unknown exception";
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
    }
    size_t at = 0;
    // The reason is cut to fit g_reason, 511 characters plus the zero.
    PutText(g_reason, sizeof g_reason, &at, "std::terminate: ");
    PutText(g_reason, sizeof g_reason, &at, what);
    g_reason[at] = '\0';
    // Reported as SIGABRT with no siginfo, which matches how EndWithDefaultAction then ends the
    // process.
    DumpOnce(SIGABRT, nullptr);
    EndWithDefaultAction(SIGABRT);
}

}  // namespace

void ExpectProgramEndFromThisThread(int graceSeconds) {
    g_endGraceSeconds.store(graceSeconds);
    // The grace time is stored before the thread id, so a faulting thread that sees the id also
    // sees the grace time.
    g_endingThread.store(syscall(SYS_gettid));
}

void FormatCrashDumpName(time_t utcSeconds, long utcOffsetSeconds, char* name, size_t size) {
    // With no room at all, not even the terminating zero is written.
    if (size == 0)
        return;
    // Example: utcSeconds 0 and offset 3600 give "ORVX_Dump_v1.0-19700101-010000.dmp".
    const CivilTime t = ToCivil(static_cast<long long>(utcSeconds) + utcOffsetSeconds);
    size_t at = 0;
    PutText(name, size, &at, "ORVX_Dump_v1.0-");
    PutDigits(name, size, &at, t.year, 4);
    PutDigits(name, size, &at, t.month, 2);
    PutDigits(name, size, &at, t.day, 2);
    PutText(name, size, &at, "-");
    PutDigits(name, size, &at, t.hour, 2);
    PutDigits(name, size, &at, t.minute, 2);
    PutDigits(name, size, &at, t.second, 2);
    PutText(name, size, &at, ".dmp");
    name[at] = '\0';
}

int WriteCrashDump(int signal, const siginfo_t* info) {
    if (g_folder[0] == '\0')
        return -1;
    char path[kFolderBytes + kNameBytes];
    size_t at = 0;
    // g_folder is shorter than kFolderBytes, so at least kNameBytes remain for the name.
    PutText(path, sizeof path, &at, g_folder);
    path[at] = '\0';
    FormatCrashDumpName(time(nullptr), g_utcOffsetSeconds, path + at, sizeof path - at);
    // A second crash within the same second replaces the first file.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return -1;
    WriteReport(fd, signal, info);
    // fsync pushes the report to disk before the process is ended by its signal.
    fsync(fd);
    close(fd);
    // 1 means the file was opened; write failures inside WriteReport are not reported.
    return 1;
}

void InstallCrashDumpWriter(const std::string& folder) {
    std::string target = folder.empty() ? WideToAnsi(DataFolder()) : folder;
    if (!target.empty() && target.back() != '/')
        target.push_back('/');
    // Created with mode 0700 before the path is copied for the handlers.
    CreateFolderPath(target, 0700);
    g_folder[0] = '\0';
    // A folder of kFolderBytes or more leaves g_folder empty, which disables dumps.
    if (target.size() < kFolderBytes)
        std::memcpy(g_folder, target.c_str(), target.size() + 1);

    const time_t now = time(nullptr);
    tm local{};
    // tm_gmtoff includes daylight saving as in effect at installation.
    if (localtime_r(&now, &local) != nullptr)
        g_utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace() loads libgcc, which allocates; do it now, not inside a handler.
    void* warmUp[4];
    backtrace(warmUp, 4);

    // A stack overflow leaves no stack for the handler: give this thread a spare one.
    stack_t spare{};
    spare.ss_sp = g_alternateStack;
    spare.ss_size = sizeof g_alternateStack;
    sigaltstack(&spare, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    // SA_SIGINFO passes siginfo_t for the code and fault address; SA_ONSTACK uses the spare stack
    // where one is registered.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
    std::set_terminate(OnTerminate);
}

}  // namespace orvx
