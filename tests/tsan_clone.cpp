// Linked into every program of the ThreadSanitizer build, and only there (CMakeLists.txt).
//
// Qt starts a process with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's memory
// until it execs. ThreadSanitizer's clone interceptor then runs its after-fork code for the
// child in that shared memory, on the thread state of the parent thread that started the
// process: after a multi-threaded fork it turns off lock tracking and reports for that thread,
// so from then on the parent's thread looks as if it took no locks at all and innocent code
// is reported as racing. This clone gives such a child a copy of the memory instead (the
// parent still waits until the child has exec'd), so the bookkeeping stays in the child.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...) noexcept {
    // glibc's clone reads its optional arguments whether or not the flags use them.
    va_list optional;
    va_start(optional, argument);
    pid_t* parentTid = va_arg(optional, pid_t*);
    void* tls = va_arg(optional, void*);
    pid_t* childTid = va_arg(optional, pid_t*);
    va_end(optional);
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & (CLONE_VM | CLONE_VFORK)) == (CLONE_VM | CLONE_VFORK)) {
        flags &= ~CLONE_VM;
    }
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
