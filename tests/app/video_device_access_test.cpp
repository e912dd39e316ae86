/*
 * Tests VideoDeviceAccessHint on a temporary folder of one-byte files, with readability decided by
 * a set of file names rather than real permissions: no hint without video nodes or when one is
 * readable, and a one-line hint naming the "video" group when none is.
 */
#include "app/video_device_access.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace orvx {
namespace {

class VideoDeviceAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        dev_ = std::filesystem::temp_directory_path() /
               ("orvx-dev-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dev_);
    }
    void TearDown() override { std::filesystem::remove_all(dev_); }
    void AddDevice(const std::string& name) { std::ofstream(dev_ / name).put('\0'); }
    // The check receives full paths but matches on the file name, so "video1" in the set makes
    // <dev_>/video1 readable.
    std::string Hint(const std::set<std::string>& readable) {
        return VideoDeviceAccessHint(dev_.string(), [&](const std::string& path) {
            return readable.count(std::filesystem::path(path).filename().string()) > 0;
        });
    }
    std::filesystem::path dev_;
};

TEST_F(VideoDeviceAccessTest, SaysNothingWithoutVideoDevices) {
    AddDevice("null");
    EXPECT_EQ(Hint({}), "");
}

TEST_F(VideoDeviceAccessTest, SaysNothingWhenOneDeviceIsReadable) {
    AddDevice("video0");
    AddDevice("video1");
    EXPECT_EQ(Hint({"video1"}), "");
}

TEST_F(VideoDeviceAccessTest, NamesTheVideoGroupWhenNoDeviceIsReadable) {
    AddDevice("video2");
    AddDevice("video0");
    const std::string hint = Hint({});
    // Though video2 was created first, the hint must name video0 followed by ", ...".
    EXPECT_NE(hint.find((dev_ / "video0").string() + ", ..."), std::string::npos) << hint;
    EXPECT_NE(hint.find("\"video\" group"), std::string::npos) << hint;
    EXPECT_EQ(hint.find('\n'), std::string::npos) << "one line";
}

}  // namespace
}  // namespace orvx
