// GoogleTest entry for the scenarios with the real windows: the executable's private folders
// (named after it) are made before QApplication and removed at the end.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "viewer_test_support.h"

int main(int argc, char** argv) {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    orvx::test::InitViewerTestEnvironment(program.c_str());
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(orvx::test::TestRoot());
    return result;
}
