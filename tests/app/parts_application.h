// The one QCoreApplication that the tests of orvx_test_app_parts share, made on first use (a
// process may hold only one). Test thread only.
#pragma once

#include <QCoreApplication>

namespace orvx {

inline QCoreApplication& PartsApplication() {
    static int argc = 1;
    static char name[] = "orvx_test_app_parts";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
    return *QCoreApplication::instance();
}

}  // namespace orvx
