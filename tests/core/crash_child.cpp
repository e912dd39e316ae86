// A small program that installs the crash dump writer and then dies the way its second
// argument says, for crash_dump_test.cpp:
//   orvx_crash_child FOLDER segv|bus|fpe|ill|abort|terminate|fault-while-ending|fault-while-stuck
// The last two fault on the main thread after another thread said it ends the program: that
// thread then ends it with exit(1), or never does.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "app/core/crash_dump.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: orvx_crash_child FOLDER KIND\n", stderr);
        return 2;
    }
    const rlimit noCore{0, 0};  // the test wants the dump, not a core file
    setrlimit(RLIMIT_CORE, &noCore);
    orvx::InstallCrashDumpWriter(argv[1]);

    const std::string kind = argv[2];
    if (kind == "segv") {
        // Not address 0: the undefined-behaviour sanitizer would report a null store first.
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else if (kind == "bus") {
        raise(SIGBUS);
    } else if (kind == "fpe") {
        raise(SIGFPE);
    } else if (kind == "ill") {
        raise(SIGILL);
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "fault-while-ending" || kind == "fault-while-stuck") {
        std::atomic<bool> said{false};
        const bool ends = kind == "fault-while-ending";
        std::thread ending([&said, ends] {
            orvx::ExpectProgramEndFromThisThread(ends ? 30 : 1);
            said = true;
            usleep(300'000);  // the main thread faults meanwhile
            if (ends)
                std::exit(1);
            for (;;)
                pause();
        });
        ending.detach();
        while (!said)
            usleep(1000);
        volatile uintptr_t address = 16;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else if (kind == "terminate") {
        std::thread worker([] { throw std::runtime_error("camera went away"); });
        worker.join();
    }
    std::fputs("orvx_crash_child: still alive\n", stderr);
    return 3;
}
