// The control requests against the simulated camera over loopback, with real libcurl.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>

#include "simulated_camera.h"
#include "wifi/http_mjpeg_data.h"

namespace orvx {
namespace {

using testing::StartCamera;
using testing::TwoResolutions;

// Builds simulator options that replace the reply to one action with the given body; everything
// else stays at the simulator's defaults.
camsim::SimulatorOptions Canned(const std::string& action, const std::string& body) {
    camsim::SimulatorOptions options;
    options.cannedReplies[action] = body;
    return options;
}

// The formats come keyed by label, compared character by character. So "MJPEG-1280x720-30FPS"
// sorts before "MJPEG-640x480-30FPS" because '1' < '6', not because of picture size. The entry the
// camera calls current also sets m_width and m_height.
TEST(CameraCommands, LoadsTheResolutionsInLabelOrderWithTheCurrentOne) {
    auto camera = StartCamera(TwoResolutions());
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    EXPECT_TRUE(client.ProbeCamera());
    ASSERT_TRUE(client.LoadCameraInfo());
    const FormatMap formats = client.Resolutions();
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats.begin()->first, u"MJPEG-1280x720-30FPS");
    EXPECT_TRUE(formats.begin()->second.isCurrent);
    EXPECT_EQ(std::next(formats.begin())->first, u"MJPEG-640x480-30FPS");
    EXPECT_EQ(client.m_width.load(), 1280);
    EXPECT_EQ(client.m_height.load(), 720);
}

// The canned getInfo lists only "1x2" while "resolution" says "9x9", so no entry is current.
// LoadCameraInfo still succeeds, and the 77x55 set beforehand must survive.
TEST(CameraCommands, KeepsTheSizeWhenNoElementIsCurrent) {
    auto camera =
        StartCamera(Canned("getInfo", R"({"support_resolutions":["1x2"],"resolution":"9x9"})"));
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    client.m_width = 77;
    client.m_height = 55;
    EXPECT_TRUE(client.LoadCameraInfo());
    EXPECT_EQ(client.m_width.load(), 77);
    EXPECT_EQ(client.m_height.load(), 55);
    EXPECT_FALSE(client.Resolutions().begin()->second.isCurrent);
}

// Each row makes the probe fail. The cause is compared only by its leading part (see the substr
// below), so extra detail after it does not matter.
TEST(CameraCommands, TreatsErrorsAndUnusableRepliesAsNoAnswer) {
    struct Row {
        const char* name;
        camsim::SimulatorOptions options;
        std::string cause;  // why ProbeCamera failed
    };
    camsim::SimulatorOptions notFound;
    notFound.status = 404;
    camsim::SimulatorOptions noResolutions;
    noResolutions.noResolutions = true;
    // The padding alone is kMaxReplyBytes characters, so the whole body is larger than that limit.
    // The client stops taking bytes and curl reports that writing the output failed.
    const std::string huge = R"({"support_resolutions":["1x2"],"result":1,"pad":")" +
                             std::string(kMaxReplyBytes, 'p') + "\"}";
    const Row rows[] = {
        {"HTTP 404", notFound, "HTTP status 404"},
        {"body not JSON", Canned("getInfo", "<html>hello</html>"),
         "the reply is not a JSON object"},
        {"array root", Canned("getInfo", R"([{"support_resolutions":["1x2"]}])"),
         "it lists no resolution"},
        {"reply over 1 MiB", Canned("getInfo", huge), "Failure writing output to destination"},
        {"no resolutions", noResolutions, "it lists no resolution"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto options = row.options;
        // operator[] inserts an empty body for "getInfo" when the row has none, so the same reply
        // is copied to setResolution and wifiSet. Every request of the row then gets the same
        // unusable answer.
        options.cannedReplies["setResolution"] = options.cannedReplies["getInfo"];
        options.cannedReplies["wifiSet"] = options.cannedReplies["getInfo"];
        // The 404 and no-resolutions rows have no canned getInfo. Here the map holds only the
        // empty entries made just above, and clearing it leaves the simulator's own replies
        // instead of empty bodies.
        if (options.cannedReplies["getInfo"].empty())
            options.cannedReplies.clear();
        auto camera = StartCamera(options);
        ASSERT_TRUE(camera);
        CHttpMjpegData client(camera->Url());
        Failure why;
        EXPECT_FALSE(client.ProbeCamera(&why));
        EXPECT_EQ(why.cause.substr(0, row.cause.size()), row.cause);
        EXPECT_FALSE(client.LoadCameraInfo());
        EXPECT_TRUE(client.Resolutions().empty());
        // The no-resolutions row skips the set commands. The others expect -1 from SetResolution
        // and a failed SetWifi. That failure's log line must not hold the password, while its
        // message names the camera's URL.
        if (!row.options.noResolutions) {
            EXPECT_EQ(client.SetResolution(640, 480), -1);
            Failure wifiWhy;
            EXPECT_FALSE(client.SetWifi(u"name", u"12345678", &wifiWhy));
            EXPECT_EQ(wifiWhy.LogLine().find("12345678"), std::string::npos)
                << "the password never shows: " << wifiWhy.LogLine();
            EXPECT_NE(wifiWhy.Message().find(camera->Url()), std::string::npos);
        }
    }
}

TEST(CameraCommands, ParsesABodyOnlyUpToItsZeroByte) {
    // sizeof kBody - 1 drops only the literal's own terminating zero. The embedded zero byte and
    // "{broken" reach the simulator, so the probe succeeds only if parsing stops at that zero.
    static const char kBody[] = "{\"support_resolutions\":[\"1x2\"]}\0{broken";
    auto camera = StartCamera(Canned("getInfo", std::string(kBody, sizeof kBody - 1)));
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    EXPECT_TRUE(client.ProbeCamera());
}

TEST(CameraCommands, AcceptsAReplyWithoutResult) {
    // The body "{}" has no "result" member; SetResolution still reports 0, that is, success.
    auto camera = StartCamera(Canned("setResolution", "{}"));
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    EXPECT_EQ(client.SetResolution(640, 480), 0);
}

TEST(CameraCommands, SelectsAResolutionByLabelAndSendsNothingForAnUnknownOne) {
    auto camera = StartCamera(TwoResolutions());
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    ASSERT_TRUE(client.LoadCameraInfo());
    // Requests are counted before selecting a label the camera does not list. The count afterwards
    // shows nothing was sent, and the width stays at the current 1280.
    const size_t requestsBefore = camera->RequestLines().size();
    client.SelectResolution(u"MJPEG-320x240-30FPS");
    EXPECT_EQ(camera->RequestLines().size(), requestsBefore);
    EXPECT_EQ(client.m_width.load(), 1280);

    client.SelectResolution(u"MJPEG-640x480-30FPS");
    EXPECT_EQ(camera->CurrentResolution(), "640x480");
    EXPECT_EQ(camera->RequestLines().back(),
              "GET /?action=setResolution&width_height=640x480 HTTP/1.1");
    EXPECT_EQ(client.m_width.load(), 640);
    EXPECT_EQ(client.m_height.load(), 480);
    EXPECT_NE(client.SetResolution(123, 45), 0);  // a size the camera does not offer
}

TEST(CameraCommands, SendsWifiSettingsPercentEncodedWithTheCamerasSeparator) {
    auto camera = StartCamera({});
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    // The name holds characters that would otherwise end or split the query. "a b&c#d?+%" becomes
    // "a%20b%26c%23d%3F%2B%25", and the camera's separator "%&password=" follows it unencoded.
    EXPECT_TRUE(client.SetWifi(u"a b&c#d?+%", u"12345678"));
    EXPECT_EQ(camera->RequestLines().back(),
              "GET /?action=wifiSet&wifissid=a%20b%26c%23d%3F%2B%25%&password=12345678 HTTP/1.1");
    // The camera splits at "%&password=" and gets the name and password character for character.
    EXPECT_EQ(camera->WifiName(), "a b&c#d?+%");
    EXPECT_EQ(camera->WifiPassword(), "12345678");
}

TEST(CameraCommands, FollowsRedirectsOnlyToPlainHttp) {
    auto target = StartCamera({});
    ASSERT_TRUE(target);
    const std::string infoFile = ::testing::TempDir() + "orvx_redirected_info.json";
    {
        std::ofstream file(infoFile);
        file << R"({"support_resolutions":["1x2"]})";
    }
    camsim::SimulatorOptions toHttp;
    toHttp.redirects["getInfo"] = target->Url() + "/?action=getInfo";
    camsim::SimulatorOptions toFile;
    toFile.redirects["getInfo"] = "file://" + infoFile;
    camsim::SimulatorOptions toHttps;
    toHttps.redirects["getInfo"] = "https://127.0.0.1:" + std::to_string(target->Port()) + "/";

    // The http redirect leads to a live simulator that answers getInfo, so that probe is the one
    // expected to succeed.
    auto http = StartCamera(toHttp);
    auto file = StartCamera(toFile);
    auto https = StartCamera(toHttps);
    ASSERT_TRUE(http && file && https);
    EXPECT_TRUE(CHttpMjpegData(http->Url()).ProbeCamera());
    EXPECT_FALSE(CHttpMjpegData(file->Url()).ProbeCamera());
    EXPECT_FALSE(CHttpMjpegData(https->Url()).ProbeCamera());
}

TEST(CameraCommands, FailsQuicklyWhenNoCameraListens) {
    int port = 0;
    {
        // The simulator is started and destroyed inside this block, so its port was just in use
        // and now nothing listens there.
        auto camera = StartCamera({});
        ASSERT_TRUE(camera);
        port = camera->Port();
    }
    CHttpMjpegData client("http://127.0.0.1:" + std::to_string(port));
    Failure why;
    EXPECT_FALSE(client.ProbeCamera(&why));
    // The message holds the full request URL, including the getInfo query, followed by curl's own
    // error text.
    EXPECT_EQ(why.Message(), "cannot reach the camera at http://127.0.0.1:" + std::to_string(port) +
                                 "/?action=getInfo: Connection refused");
    EXPECT_EQ(why.source, FailureSource::Curl);
    // With no camera, LoadCameraInfo fails and SetResolution reports -1.
    EXPECT_FALSE(client.LoadCameraInfo());
    EXPECT_EQ(client.SetResolution(1, 1), -1);
}

TEST(CameraCommands, SelectingWhileTheListIsRefilledIsSafe) {
    auto camera = StartCamera({});
    ASSERT_TRUE(camera);
    CHttpMjpegData client(camera->Url());
    ASSERT_TRUE(client.LoadCameraInfo());
    std::atomic<bool> done{false};
    // One thread refills the resolution list 20 times while the main thread keeps selecting until
    // that thread is done. Both end with the simulator's two entries in the list.
    std::thread loader([&] {
        for (int i = 0; i < 20; ++i)
            client.LoadCameraInfo();
        done = true;
    });
    while (!done)
        client.SelectResolution(u"MJPEG-640x480-30FPS");
    loader.join();
    EXPECT_EQ(client.Resolutions().size(), 2u);
}

}  // namespace
}  // namespace orvx
