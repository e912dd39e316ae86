// The camera's JSON replies and the request arguments, without a network.
#include "wifi/camera_replies.h"

#include <gtest/gtest.h>

#include <string>

#include "wifi/wifi_credentials_check.h"

namespace orvx {
namespace {

// Parses a reply and records a test failure when it does not parse. It then returns a null
// Json::Value, so the test goes on to the next check.
Json::Value Parsed(const std::string& text) {
    auto root = ParseCameraReply(text);
    EXPECT_TRUE(root.has_value()) << text;
    return root.value_or(Json::Value());
}

TEST(CameraReplies, ParsesStrictlyAndOnlyUpToTheFirstZeroByte) {
    // The length 20 covers all bytes: `{"result":0}` is 12, the zero byte 1, "garbage" 7. Parsing
    // stops at the zero, so the trailing text is ignored.
    EXPECT_TRUE(ParseCameraReply(std::string("{\"result\":0}\0garbage", 20)).has_value());
    // Of the 13 bytes, only `{"res` comes before the zero, and that is not valid JSON.
    EXPECT_FALSE(ParseCameraReply(std::string("{\"res\0ult\":0}", 13)).has_value());
    // Strict parsing refuses comments even in front of an otherwise valid object.
    EXPECT_FALSE(ParseCameraReply("/* comment */ {\"result\":0}").has_value());
    EXPECT_FALSE(ParseCameraReply("42").has_value());  // the root must be an object or array
    EXPECT_FALSE(ParseCameraReply("<html>404</html>").has_value());
    EXPECT_FALSE(ParseCameraReply("").has_value());
    // An array root parses here, although the readers below find no resolutions in it.
    EXPECT_TRUE(ParseCameraReply("[1,2]").has_value());
}

TEST(CameraReplies, ListsEntriesInLabelOrderAndMarksTheCurrentOne) {
    // Top-level fields such as device name, version and Wi-Fi name and password are copied into
    // every entry. The label joins stream type, resolution and fps as "MJPEG-1280x720-30FPS".
    const auto read = ReadCameraResolutions(Parsed(
        R"({"support_resolutions":["640x480","1280x720"],"resolution":"1280x720","fps":30,
            "stream_type":"MJPEG","device_name":"Cam","version":"v2","wifissid":"Net",
            "password":"12345678"})"));
    ASSERT_EQ(read.formats.size(), 2u);
    auto first = read.formats.begin();
    EXPECT_EQ(first->first, u"MJPEG-1280x720-30FPS");
    EXPECT_TRUE(first->second.isCurrent);
    EXPECT_EQ(first->second.width, 1280);
    EXPECT_EQ(first->second.height, 720);
    EXPECT_EQ(first->second.subtype, u"MJPEG");
    EXPECT_EQ(first->second.deviceName, u"Cam");
    EXPECT_EQ(first->second.version, u"v2");
    EXPECT_EQ(first->second.wifiName, u"Net");
    EXPECT_EQ(first->second.wifiPassword, u"12345678");
    EXPECT_EQ(std::next(first)->first, u"MJPEG-640x480-30FPS");
    EXPECT_FALSE(std::next(first)->second.isCurrent);
    EXPECT_TRUE(read.currentFound);
    EXPECT_EQ(read.currentWidth, 1280);
    EXPECT_EQ(read.currentHeight, 720);
}

TEST(CameraReplies, ReadsOddRepliesWithoutEndingTheProgram) {
    struct Row {
        const char* name;
        const char* reply;
        std::vector<std::u16string> labels;
        bool anyEntry;
    };
    // A label is stream type, "-", resolution text, "-", fps and "FPS". A missing stream type
    // gives an empty first part and a missing fps gives 0. An fps of 2.9 becomes 2, and one far
    // out of range becomes 0. anyEntry is false only where no element was read.
    const Row rows[] = {
        {"missing fps labels 0FPS",
         R"({"support_resolutions":["1x2"],"stream_type":"M"})",
         {u"M-1x2-0FPS"},
         true},
        {"missing stream type starts with a hyphen",
         R"({"support_resolutions":["1x2"],"fps":5})",
         {u"-1x2-5FPS"},
         true},
        {"empty element skipped, text without numbers kept",
         R"({"support_resolutions":["","abc"],"fps":1,"stream_type":"M"})",
         {u"M-abc-1FPS"},
         true},
        {"repeated label makes one entry",
         R"({"support_resolutions":["1x2","1x2"]})",
         {u"-1x2-0FPS"},
         true},
        {"numbers and booleans read as text",
         R"({"support_resolutions":[640,true],"fps":2.9,"stream_type":7})",
         {u"7-640-2FPS", u"7-true-2FPS"},
         true},
        {"array root", R"([{"support_resolutions":["1x2"]}])", {}, false},
        {"support_resolutions as an object", R"({"support_resolutions":{"a":"1x2"}})", {}, false},
        {"support_resolutions as text", R"({"support_resolutions":"1x2"})", {}, false},
        {"objects and arrays where text is wanted",
         R"({"support_resolutions":[{},[],"1x2"],"stream_type":{},"fps":"30","device_name":[]})",
         {u"-1x2-0FPS"},
         true},
        {"fps far out of range",
         R"({"support_resolutions":["1x2"],"fps":1e300})",
         {u"-1x2-0FPS"},
         true},
        {"empty list", R"({"support_resolutions":[]})", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = ReadCameraResolutions(Parsed(row.reply));
        std::vector<std::u16string> labels;
        // Labels are gathered in map order, so each expected list is sorted.
        for (const auto& entry : read.formats)
            labels.push_back(entry.first);
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(read.anyEntry, row.anyEntry);
    }
}

TEST(CameraReplies, ProbeNeedsAtLeastOneResolution) {
    EXPECT_TRUE(HasResolutions(Parsed(R"({"support_resolutions":["1x2"]})")));
    // HasResolutions accepts a non-empty object too, unlike ReadCameraResolutions, which reads
    // entries only from an array.
    EXPECT_TRUE(HasResolutions(Parsed(R"({"support_resolutions":{"a":1}})")));
    EXPECT_FALSE(HasResolutions(Parsed(R"({"support_resolutions":[]})")));
    EXPECT_FALSE(HasResolutions(Parsed(R"({"support_resolutions":"1x2"})")));
    EXPECT_FALSE(HasResolutions(Parsed(R"({})")));
    EXPECT_FALSE(HasResolutions(Parsed(R"([["1x2"]])")));
}

TEST(CameraReplies, ReadsTheResultOrRefusesAReplyOfTheWrongShape) {
    EXPECT_EQ(ReadReplyResult(Parsed(R"({"result":0})")), 0);
    EXPECT_EQ(ReadReplyResult(Parsed(R"({"result":3})")), 3);
    EXPECT_EQ(ReadReplyResult(Parsed(R"({})")), 0);  // no "result": accepted
    // A number is cut toward zero, so -1.9 gives -1, and true reads as 1. Text, arrays, values
    // beyond int range such as 1e20, and a non-object root give nullopt.
    EXPECT_EQ(ReadReplyResult(Parsed(R"({"result":-1.9})")), -1);
    EXPECT_EQ(ReadReplyResult(Parsed(R"({"result":true})")), 1);
    EXPECT_EQ(ReadReplyResult(Parsed(R"({"result":"0"})")), std::nullopt);
    EXPECT_EQ(ReadReplyResult(Parsed(R"({"result":[0]})")), std::nullopt);
    EXPECT_EQ(ReadReplyResult(Parsed(R"({"result":1e20})")), std::nullopt);
    EXPECT_EQ(ReadReplyResult(Parsed(R"([0])")), std::nullopt);
}

TEST(CameraReplies, PercentEncodesEverythingThatCouldChangeTheUrl) {
    // Letters, digits and "-._~" stay as they are. Every other byte, including each byte of a
    // UTF-8 character, becomes "%" with two uppercase hex digits.
    EXPECT_EQ(PercentEncode("Abc123"), "Abc123");
    EXPECT_EQ(PercentEncode("a b&c#d?e+f%g=h"), "a%20b%26c%23d%3Fe%2Bf%25g%3Dh");
    EXPECT_EQ(PercentEncode(std::string("\r\n\x01\x7F", 4)), "%0D%0A%01%7F");
    EXPECT_EQ(PercentEncode("-._~"), "-._~");
    EXPECT_EQ(PercentEncode("\xC3\xA9"), "%C3%A9");
    // The name and password are each percent encoded, so the "%" in the password becomes "%25".
    // The literal "%&password=" between them is the camera's separator.
    EXPECT_EQ(WifiSetQuery("my net&x", "1234%678"),
              "/?action=wifiSet&wifissid=my%20net%26x%&password=1234%25678");
    EXPECT_EQ(SetResolutionQuery(1280, 720), "/?action=setResolution&width_height=1280x720");
}

TEST(WifiCredentialsCheck, AcceptsOnlyWhatTheCameraTakes) {
    // A name must be 4 to 10 characters and a password exactly 8 ASCII digits. Non-ASCII text,
    // including fullwidth digits, is refused.
    EXPECT_TRUE(IsValidWifiName(u"abcd"));
    EXPECT_TRUE(IsValidWifiName(u"abcdefghij"));
    EXPECT_FALSE(IsValidWifiName(u"abc"));
    EXPECT_FALSE(IsValidWifiName(u"abcdefghijk"));
    EXPECT_FALSE(IsValidWifiName(u"caf\u00e9s"));
    EXPECT_FALSE(IsValidWifiName(u"\u6444\u50cf\u673a\u540d"));
    EXPECT_TRUE(IsValidWifiPassword(u"01234567"));
    EXPECT_FALSE(IsValidWifiPassword(u"0123456"));
    EXPECT_FALSE(IsValidWifiPassword(u"012345678"));
    EXPECT_FALSE(IsValidWifiPassword(u"0123456a"));
    EXPECT_FALSE(IsValidWifiPassword(u"\uff10\uff11\uff12\uff13\uff14\uff15\uff16\uff17"));
}

}  // namespace
}  // namespace orvx
