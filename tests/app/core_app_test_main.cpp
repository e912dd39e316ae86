// GoogleTest entry for the tests that need Qt's event loop but no window: one QCoreApplication
// for the whole executable, made before any test runs.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
