// The event loop of the test's own (the "UI") thread, served while other threads work. The
// application object is made on first use, so the tests that must run before one exists (the
// command line's) can share the executable.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace orvx::test {

// The process's QCoreApplication, made on first use.
inline QCoreApplication& CoreApplication() {
    static int argc = 1;
    static char name[] = "orvx_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
    return *QCoreApplication::instance();
}

// Serves this thread's events until done() holds or 10 s have passed; returns done().
template <typename Predicate>
bool ServeUntil(Predicate done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

}  // namespace orvx::test
