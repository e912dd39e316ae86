// orvx-cli's WiFi commands as a user runs them, against the simulated camera.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "media/capture_names.h"
#include "media/jpeg_markers.h"
#include "media/jpeg_transform.h"
#include "simulated_camera.h"
#include "tests/media/media_test_support.h"
#include "wifi/http_mjpeg_data.h"

namespace orvx {
namespace {

using test::ReadAviVideoChunks;
using testing::StartCamera;
using testing::TwoResolutions;

using CliResult = test::ProgramResult;

// This process's folder: every test case runs in a process of its own, side by side with the
// others and with other builds' suites.
std::string ProcessFolder() {
    // Each process gets its own folder under the test temp directory, told apart by the process
    // id. The path ends in "/", so callers append a bare name.
    return ::testing::TempDir() + "orvx_cli_wifi_test-" + std::to_string(getpid()) + "/";
}
// Removed with what the tests left in it when the process ends.
const struct ProcessFolderRemoval {
    // Runs when the static object is destroyed at normal process exit, removing the whole process
    // folder and everything the tests left in it.
    ~ProcessFolderRemoval() {
        // The error_code overload keeps remove_all from throwing during static destruction, for
        // example when no test ever created the folder.
        std::error_code ignored;
        std::filesystem::remove_all(ProcessFolder(), ignored);
    }
} processFolderRemoval;

// Every run passes "--camera <url>" ahead of the command's own arguments. Tests that expect an
// argument error still give a camera, so the error comes from the arguments alone. The result's
// exitCode, out, err and signal are what the tests check.
CliResult RunCli(const std::string& cameraUrl, const std::vector<std::string>& args) {
    // The binary is taken from the build tree given by ORVX_BINARY_DIR, not from PATH.
    std::vector<std::string> argv = {std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli",
                                     "--camera", cameraUrl};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::RunProgram(argv);
}

// Returns the path of a subfolder that does not exist yet. Only the process folder is created, so
// the CLI must create the subfolder itself, and a test may first put a file at that path to block
// it.
std::string FreshFolder(const std::string& name) {
    const std::string folder = ProcessFolder() + name;
    // This overload throws if the leftover cannot be removed, failing the test rather than running
    // it on stale files.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(ProcessFolder());  // a test may put a file there first
    return folder;
}

// True when path is folder + "/" + a name shaped like pattern, where '#' stands for a digit.
bool IsNamedLike(const std::string& path, const std::string& folder, const std::string& pattern) {
    // The length check comes first, so the loop below never indexes past the path. Example: folder
    // "/f" and pattern "##.avi" need a path of 3 + 6 = 9 characters, such as "/f/12.avi".
    const std::string prefix = folder + "/";
    if (path.size() != prefix.size() + pattern.size() || !path.starts_with(prefix))
        return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = path[prefix.size() + i];
        // A '#' accepts any digit 0 to 9; every other pattern character must match exactly.
        if (pattern[i] == '#' ? (c < '0' || c > '9') : c != pattern[i])
            return false;
    }
    return true;
}

std::string Trimmed(std::string text) {
    // Strips the line ending the CLI prints after a path. Both "\n" and "\r\n" are removed.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

TEST(CliWifi, ProbesAndListsTheResolutions) {
    auto camera = StartCamera(TwoResolutions());
    ASSERT_TRUE(camera);
    // probe only has to succeed here; info is checked by its exact output.
    EXPECT_EQ(RunCli(camera->Url(), {"probe"}).exitCode, 0);
    const CliResult info = RunCli(camera->Url(), {"info"});
    EXPECT_EQ(info.exitCode, 0);
    // The exact listing is one resolution per line. The first line is marked with "* ", the other
    // is indented by two spaces.
    EXPECT_EQ(info.out, "* MJPEG-1280x720-30FPS\n  MJPEG-640x480-30FPS\n");

    // The URL is copied before the camera is destroyed. After the reset nothing listens on that
    // port, so each command meets a refused connection.
    const std::string gone = camera->Url();
    camera.reset();
    for (const char* command : {"probe", "info", "record"}) {
        SCOPED_TRACE(command);
        // record without --seconds is an argument error (exit 2, see the next test), so it gets
        // one second here to make the failure come from the camera.
        const CliResult result = command == std::string("record")
                                     ? RunCli(gone, {command, "--seconds", "1"})
                                     : RunCli(gone, {command});
        EXPECT_EQ(result.exitCode, 1);
        // The message names the camera's URL and the system's text for the refused connection, on
        // one line.
        EXPECT_EQ(result.err, "orvx-cli: camera at " + gone + ": Connection refused\n");
    }
}

TEST(CliWifi, NamesTheCauseOfEveryFailure) {
    camsim::SimulatorOptions failing;
    // This simulator answers requests with HTTP status 404.
    failing.status = 404;
    auto broken = StartCamera(failing);
    camsim::SimulatorOptions empty;
    // This simulator lists no resolution at all.
    empty.noResolutions = true;
    auto blank = StartCamera(empty);
    auto camera = StartCamera(testing::SmallPictures());
    ASSERT_TRUE(broken && blank && camera);
    // FreshFolder leaves the path free, so the file written next sits where the CLI is told to
    // make a folder.
    const std::string file = FreshFolder("a-file");
    { std::ofstream(file) << "not a folder"; }
    struct Row {
        const char* name;
        std::string url;
        std::vector<std::string> args;
        std::string err;
    };
    // Each row gives the exact stderr text. Exit 1 marks a failure met while working, as opposed
    // to exit 2 for bad arguments.
    const Row rows[] = {
        {"HTTP status",
         broken->Url(),
         {"info"},
         "orvx-cli: camera at " + broken->Url() + ": HTTP status 404\n"},
        {"no resolution",
         blank->Url(),
         {"probe"},
         "orvx-cli: cannot use the camera at " + blank->Url() + ": it lists no resolution\n"},
        {"recording folder is a file",
         camera->Url(),
         {"record", "--seconds", "1", "--out", file},
         "orvx-cli: cannot create folder " + file + ": Not a directory\n"},
        {"snapshot folder below a file",
         camera->Url(),
         {"snapshot", "--out", file + "/x"},
         "orvx-cli: cannot create folder " + file + "/x: Not a directory\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult result = RunCli(row.url, row.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, row.err);
        // Nothing goes to stdout when a command fails, so a script reading paths from it gets
        // none.
        EXPECT_EQ(result.out, "");
    }
}

TEST(CliWifi, ReportsErrorsAndBadArgumentsWithExitCodes) {
    camsim::SimulatorOptions failing;
    failing.status = 500;
    auto broken = StartCamera(failing);
    auto camera = StartCamera({});
    ASSERT_TRUE(broken && camera);
    struct Row {
        const char* name;
        std::string url;
        std::vector<std::string> args;
        int exitCode;
    };
    // Rows expecting 2 cannot be parsed at all: "big" as a size, missing or unreadable seconds, a
    // stray argument, a non-http address. Rows expecting 1 parse but fail at the camera, including
    // a well-formed size the camera does not offer.
    const Row rows[] = {
        {"HTTP error on info", broken->Url(), {"info"}, 1},
        {"HTTP error on set-resolution", broken->Url(), {"set-resolution", "640x480"}, 1},
        {"size not offered", camera->Url(), {"set-resolution", "10x10"}, 1},
        {"size not a size", camera->Url(), {"set-resolution", "big"}, 2},
        {"record without seconds", camera->Url(), {"record"}, 2},
        {"record with bad seconds", camera->Url(), {"record", "--seconds", "soon"}, 2},
        {"snapshot with stray argument", camera->Url(), {"snapshot", "now"}, 2},
        {"not an http address", "ftp://127.0.0.1:1", {"probe"}, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliResult result = RunCli(row.url, row.args);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_TRUE(result.out.empty()) << result.out;
        // One clear line on stderr.
        ASSERT_FALSE(result.err.empty());
        // find returns size - 1 only when the single newline is the last character. For "a\nb\n",
        // find gives 1 while size - 1 is 3, so two lines fail.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
}

TEST(CliWifi, SetsTheResolution) {
    auto camera = StartCamera({});
    ASSERT_TRUE(camera);
    EXPECT_EQ(RunCli(camera->Url(), {"set-resolution", "1280x720"}).exitCode, 0);
    // The camera itself reports the new resolution, proving the request reached it.
    EXPECT_EQ(camera->CurrentResolution(), "1280x720");
}

TEST(CliWifi, ChecksTheWifiSettingsBeforeSendingThem) {
    auto camera = StartCamera({});
    ASSERT_TRUE(camera);
    // Each pair breaks exactly one rule, per the trailing comments. The accepted case below uses
    // valid values for both.
    const std::vector<std::vector<std::string>> refused = {
        {"set-wifi", "abc", "12345678"},           // name too short
        {"set-wifi", "abcdefghijk", "12345678"},   // name too long
        {"set-wifi", "caf\xC3\xA9s", "12345678"},  // not 7-bit ASCII
        {"set-wifi", "mynet", "1234567"},          // password too short
        {"set-wifi", "mynet", "1234567a"},         // not all digits
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[1] + " / " + args[2]);
        // Exit 2 means the CLI judged the values itself, as an argument error.
        EXPECT_EQ(RunCli(camera->Url(), args).exitCode, 2);
    }
    // The simulator recorded no request line at all, so the CLI checks every refused pair before
    // contacting the camera.
    EXPECT_TRUE(camera->RequestLines().empty());  // nothing was sent

    // The space and '&' in the name must reach the camera unchanged, so the CLI has to encode them
    // when sending.
    const CliResult accepted = RunCli(camera->Url(), {"set-wifi", "my net&1", "87654321"});
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_EQ(camera->WifiName(), "my net&1");
    EXPECT_EQ(camera->WifiPassword(), "87654321");
    // The password must not be echoed on stdout or stderr.
    EXPECT_EQ(accepted.out.find("87654321"), std::string::npos);
    EXPECT_EQ(accepted.err.find("87654321"), std::string::npos);
}

TEST(CliWifi, RecordsTheServedPicturesIntoANamedFile) {
    // A picture source at the rate given by 50. The stall test's comment ties 25 pictures to half
    // a second.
    auto camera = StartCamera(testing::SmallPicturesAt(50));
    ASSERT_TRUE(camera);
    const std::string folder = FreshFolder("videos");
    const CliResult result = RunCli(camera->Url(), {"record", "--seconds", "0.5", "--out", folder});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string path = Trimmed(result.out);
    // The name is date, then time with underscores, then a three-digit millisecond, in the folder
    // given by --out.
    EXPECT_TRUE(IsNamedLike(path, folder, "####-##-## ##-##_##_###.avi")) << path;
    const auto chunks = ReadAviVideoChunks(path);
    const auto served = camera->ServedPictures(0);
    ASSERT_FALSE(chunks.empty());
    // The file may hold fewer pictures than were served, since serving can continue while the CLI
    // stops.
    ASSERT_LE(chunks.size(), served.size());
    // std::equal compares only the first chunks.size() served pictures. The recording must begin
    // with the first picture served and skip none after it.
    EXPECT_TRUE(std::equal(chunks.begin(), chunks.end(), served.begin()));
    // The count in the message must match the frames actually in the file.
    EXPECT_NE(result.err.find("orvx-cli: wrote " + std::to_string(chunks.size()) + " frames"),
              std::string::npos)
        << "frames written, not frames received: " << result.err;
}

// A resolution change while recording: the command lists both files.
TEST(CliWifi, PrintsEveryFileTheRecordingWrote) {
    auto camera = StartCamera(testing::SmallPicturesAt(50));
    ASSERT_TRUE(camera);
    const std::string folder = FreshFolder("parts");
    CliResult result;
    // RunProgram blocks until the CLI exits, so it runs on a thread while this thread changes the
    // camera's resolution mid-recording.
    std::thread cli([&] {
        result = RunCli(camera->Url(), {"record", "--seconds", "3", "--out", folder});
    });
    // The change waits until at least 10 pictures were served, so it lands after the recording
    // started.
    const bool streaming = testing::WaitUntil([&] { return camera->PicturesServed() >= 10; });
    // A separate client changes the resolution through the library's own HTTP control; 0 means the
    // camera accepted it.
    CHttpMjpegData control(camera->Url());
    const int32_t changed = control.SetResolution(320, 240);
    // The join comes before any ASSERT. An ASSERT returns from the test, and destroying a
    // still-joinable std::thread would terminate the process.
    cli.join();
    ASSERT_TRUE(streaming);
    ASSERT_EQ(changed, 0);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> lines = test::Lines(result.out);
    // Two lines means one file before the resolution change and one after it.
    ASSERT_EQ(lines.size(), 2u) << result.out;
    size_t frames = 0;
    for (const std::string& path : lines) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(std::filesystem::is_regular_file(path));
        frames += ReadAviVideoChunks(path).size();
    }
    // The reported count is the total over both files, not the count of either file alone.
    EXPECT_NE(result.err.find("orvx-cli: wrote " + std::to_string(frames) + " frames"),
              std::string::npos)
        << result.err;
}

// A folder that takes no file: record and snapshot say so with the cause and exit 1.
TEST(CliWifi, FolderThatTakesNoFileIsReportedWithItsCause) {
    auto camera = StartCamera(testing::SmallPictures());
    ASSERT_TRUE(camera);
    // A small file system mounted read-only, so the folder exists but no file can be created in
    // it. It is skipped when it cannot be mounted, with the reason given.
    const test::SmallFileSystem disk(65536, /*readOnly=*/true);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string folder = disk.path().string();
    const CliResult record = RunCli(camera->Url(), {"record", "--seconds", "1", "--out", folder});
    const CliResult snapshot = RunCli(camera->Url(), {"snapshot", "--out", folder});
    EXPECT_EQ(record.exitCode, 1);
    EXPECT_EQ(record.out, "");
    // The message names the file the CLI tried to create inside the folder, then the system's
    // error text.
    EXPECT_TRUE(record.err.starts_with("orvx-cli: cannot create " + folder + "/")) << record.err;
    EXPECT_TRUE(record.err.ends_with(".avi: Read-only file system\n")) << record.err;
    EXPECT_EQ(snapshot.exitCode, 1);
    EXPECT_EQ(snapshot.out, "");
    // find rather than starts_with, so another line may come before the snapshot's error.
    EXPECT_NE(snapshot.err.find("orvx-cli: cannot create " + folder + "/"), std::string::npos)
        << snapshot.err;
    EXPECT_NE(snapshot.err.find(".jpg: Read-only file system\n"), std::string::npos)
        << snapshot.err;
}

// A recording that cannot go on ends the command with 1 and its cause; the file it wrote is
// listed and plays.
TEST(CliWifi, RecordingThatEndsEarlyExitsWithItsCause) {
    auto camera = StartCamera(testing::SmallPictures());
    ASSERT_TRUE(camera);
    // 131072 bytes of writable space, too little for 20 seconds of pictures, so a frame write
    // fails with the disk full.
    const test::SmallFileSystem disk(131072);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const std::string folder = disk.path().string();
    const CliResult result = RunCli(camera->Url(), {"record", "--seconds", "20", "--out", folder});
    const std::vector<std::string> lines = test::Lines(result.out);
    std::vector<std::vector<uint8_t>> chunks;
    // The file is read only when exactly one path was printed, so lines[0] is never read from an
    // empty list before the ASSERT below.
    if (lines.size() == 1)
        chunks = ReadAviVideoChunks(lines[0]);
    EXPECT_EQ(result.exitCode, 1);
    // Even a failed recording prints the path of the file it wrote.
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_FALSE(chunks.empty());
    EXPECT_NE(result.err.find("orvx-cli: wrote " + std::to_string(chunks.size()) + " frames"),
              std::string::npos)
        << result.err;
    // The message names the file and the system's text for a full device.
    EXPECT_NE(result.err.find("orvx-cli: the recording ended early: cannot write a frame to " +
                              lines[0] + ": No space left on device\n"),
              std::string::npos)
        << result.err;
}

// Names carry the millisecond; with every name of the next seconds taken, the command writes
// "<name>_2.<ext>" and prints that path, never the taken one.
TEST(CliWifi, PrintsThePathReallyWrittenWhenTheNameIsTaken) {
    auto camera = StartCamera(testing::SmallPictures());
    ASSERT_TRUE(camera);
    // pathAt is the library function that builds the name for a folder and a local time. The test
    // therefore occupies exactly the names the CLI would choose.
    const struct {
        const char* name;
        std::u16string (*pathAt)(const std::u16string&, const LocalTime&);
        std::vector<std::string> args;
        const char* magic;
    } cases[] = {
        {"record", RecordingPath, {"record", "--seconds", "0.3"}, "RIFF"},
        {"snapshot", JpegSnapshotPath, {"snapshot"}, "\xFF\xD8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = FreshFolder("taken");
        std::filesystem::create_directories(folder);
        const auto now = std::chrono::system_clock::now();
        // Occupies the name of every millisecond of the next 5000 from now, covering the moment
        // the CLI picks its name if it starts within that time.
        for (int ms = 0; ms < 5000; ++ms) {
            const std::string taken = WideToAnsi(
                c.pathAt(AnsiToWide(folder), LocalTimeAt(now + std::chrono::milliseconds(ms))));
            std::ofstream(taken) << "someone else's";
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", folder});
        const CliResult result = RunCli(camera->Url(), args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string path = Trimmed(result.out);
        // The "_2." suffix shows the CLI moved past the taken name instead of overwriting it.
        EXPECT_NE(path.find("_2."), std::string::npos) << path;
        const std::vector<uint8_t> bytes = test::ReadBytes(path);
        const std::string magic = c.magic;
        ASSERT_GE(bytes.size(), magic.size()) << path;
        // The leading bytes ("RIFF" for an AVI file, FF D8 for a JPEG) prove the printed file
        // holds the CLI's own output and not the placeholder text.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + magic.size()), magic) << path;
    }
}

// Ctrl+C, kill and a closed terminal: the recording is finished (final header, index), every
// file and the frames are told, and the command ends by the signal, as a shell expects.
TEST(CliWifi, ATerminationSignalFinishesTheRecordingAndEndsByThatSignal) {
    auto camera = StartCamera(testing::SmallPicturesAt(50));
    ASSERT_TRUE(camera);
    // All three signals run against the same camera, one after another, each into a fresh folder.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // A shell's background job starts with SIGINT ignored, and the child would keep that.
        std::signal(signalNumber, SIG_DFL);
        const std::string folder = FreshFolder("signalled");
        // The camera's count keeps growing across rounds, so each round measures from its own
        // starting value.
        const uint64_t servedBefore = camera->PicturesServed();
        bool recording = false;
        // This RunProgram overload calls the lambda with the child's pid while the child runs,
        // letting the test signal it mid-recording.
        const CliResult result =
            test::RunProgram({std::string(ORVX_BINARY_DIR) + "/tools/cli/orvx-cli", "--camera",
                              camera->Url(), "record", "--seconds", "60", "--out", folder},
                             [&](pid_t child) {
                                 recording = testing::WaitUntil(
                                     [&] { return camera->PicturesServed() >= servedBefore + 10; });
                                 // kill is sent whether or not the wait succeeded, so the
                                 // 60-second recording never runs out its time; the ASSERT comes
                                 // after.
                                 kill(child, signalNumber);
                             });
        ASSERT_TRUE(recording);
        // A signal rather than an exit code means the CLI ends by that same signal after finishing
        // the file, as a shell expects.
        EXPECT_EQ(result.signal, signalNumber) << "exit code " << result.exitCode;
        const std::vector<std::string> lines = test::Lines(result.out);
        ASSERT_EQ(lines.size(), 1u) << result.out << result.err;
        const std::vector<uint8_t> file = test::ReadBytes(lines[0]);
        ASSERT_GT(file.size(), test::avi_at::kFirstChunk);
        // The RIFF size counts everything after the "RIFF" tag and the size field itself: a
        // 10008-byte file must say 10000. A header left unfinished would not match.
        EXPECT_EQ(test::U32At(file, test::avi_at::kRiffSize), file.size() - 8) << "finalised";
        const auto chunks = test::AviVideoChunks(file);
        EXPECT_FALSE(chunks.empty());
        // The frame total in the header must equal the chunks actually in the file.
        EXPECT_EQ(test::U32At(file, test::avi_at::kTotalFrames), chunks.size());
        EXPECT_NE(result.err.find("orvx-cli: wrote " + std::to_string(chunks.size()) + " frames"),
                  std::string::npos)
            << result.err;
        // Each signal is named by its own name in the message.
        EXPECT_NE(result.err.find(std::string("orvx-cli: stopped by ") +
                                  (signalNumber == SIGINT    ? "SIGINT"
                                   : signalNumber == SIGTERM ? "SIGTERM"
                                                             : "SIGHUP")),
                  std::string::npos)
            << result.err;
    }
}

// A camera whose stream goes silent: the stream is restarted as the viewer does, the recording
// goes on in its file, and the command says what is missing and exits 1.
TEST(CliWifi, AStalledStreamIsRestartedAndTheMissingTimeIsReported) {
    camsim::SimulatorOptions options = testing::SmallPicturesAt(50);
    // The simulator stops sending on a connection after 25 pictures, while keeping it open.
    options.stallAfter = 25;  // every stream connection goes silent after half a second
    auto camera = StartCamera(options);
    ASSERT_TRUE(camera);
    const std::string folder = FreshFolder("stalled");
    // 4.5 seconds with stalls every half second of pictures forces several restarts, and some time
    // is missed while each stall is noticed.
    const CliResult result = RunCli(camera->Url(), {"record", "--seconds", "4.5", "--out", folder});
    EXPECT_EQ(result.exitCode, 1);
    // At least two stream connections means the stream was restarted at least once.
    EXPECT_GE(camera->StreamCount(), 2u);
    EXPECT_NE(result.err.find("; restarting its stream\n"), std::string::npos) << result.err;
    // The last stderr line ($ after \n) gives the missing seconds as a decimal number, the time
    // asked, and the count of restarts in singular or plural.
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex("orvx-cli: the recording misses [0-9.]+ s of the 4.5 s asked: "
                               "the camera at " +
                               camera->Url() +
                               " sent no picture \\([0-9]+ restarts? of its "
                               "stream\\)\n$")))
        << result.err;
    const std::vector<std::string> lines = test::Lines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    // Pictures of the first stream and of the restarted one, in one file.
    EXPECT_GT(ReadAviVideoChunks(lines[0]).size(), 25u);
}

// A camera that goes away mid-recording: the restarts are refused, and the command ends with
// the cause and the time missing; the file holds what came before.
TEST(CliWifi, ACameraThatGoesAwayLeavesAShortRecordingAndExitsWithTheCause) {
    auto camera = StartCamera(testing::SmallPicturesAt(50));
    ASSERT_TRUE(camera);
    // The URL is copied for the CLI's thread, which reads it while this thread stops the camera.
    const std::string url = camera->Url();
    const std::string folder = FreshFolder("gone");
    CliResult result;
    std::thread cli([&] { result = RunCli(url, {"record", "--seconds", "4", "--out", folder}); });
    const bool streaming = testing::WaitUntil([&] { return camera->PicturesServed() >= 10; });
    // Stopping the camera mid-recording makes every later restart attempt meet a refused
    // connection.
    camera->Stop();
    cli.join();
    ASSERT_TRUE(streaming);
    EXPECT_EQ(result.exitCode, 1);
    // Unlike the stall case, the cause here is the connection error, with the same missing-time
    // and restart-count form.
    EXPECT_TRUE(std::regex_search(
        result.err, std::regex("orvx-cli: the recording misses [0-9.]+ s of the 4 s asked: "
                               "camera at " +
                               url +
                               ": Connection refused \\([0-9]+ restarts? of its "
                               "stream\\)\n$")))
        << result.err;
    const std::vector<std::string> lines = test::Lines(result.out);
    ASSERT_EQ(lines.size(), 1u) << result.out;
    EXPECT_FALSE(ReadAviVideoChunks(lines[0]).empty());
}

TEST(CliWifi, SavesTheNextPictureAsASnapshot) {
    auto camera = StartCamera(testing::SmallPictures());
    ASSERT_TRUE(camera);
    const std::string folder = FreshFolder("pictures");
    const CliResult result = RunCli(camera->Url(), {"snapshot", "--out", folder});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string path = Trimmed(result.out);
    // Snapshot names use dashes throughout, unlike the underscores in recording names.
    EXPECT_TRUE(IsNamedLike(path, folder, "####-##-##-##-##-##-###.jpg")) << path;
    const auto served = camera->ServedPictures(0);
    ASSERT_FALSE(served.empty());
    // The snapshot is the first served picture byte for byte, untouched.
    EXPECT_EQ(test::ReadBytes(path), served[0]);
    // Its notes name the camera and the resolution it ran at, as the viewer's do.
    const std::vector<uint8_t> notes = test::ReadBytes(path + ".orvx.json");
    const std::string text(notes.begin(), notes.end());
    EXPECT_NE(text.find("\"camera\" : \"ORVX-SIM\""), std::string::npos) << text;
    // 160x120 is the resolution the SmallPictures camera runs at.
    EXPECT_NE(text.find("\"cameraResolution\" : \"160x120\""), std::string::npos) << text;
}

// Turned recordings hold each served picture turned exactly as TurnJpeg turns it, and the
// header and every frame header give the turned size: 160x120 at 4:2:0 ends in half an MCU
// downwards, so a quarter turn re-encodes and a left-right mirror moves whole MCUs.
TEST(CliWifi, RecordsAndSnapshotsTheTurnedPictures) {
    auto camera = StartCamera(testing::SmallPicturesAt(50));
    ASSERT_TRUE(camera);
    struct Row {
        std::vector<std::string> options;
        PictureTurn turn;
        int32_t width, height;
    };
    // A quarter turn swaps the sides to 120x160; a left-right mirror keeps 160x120.
    for (const Row& row : {Row{{"--rotate", "90"}, PictureTurn::Rotate90, 120, 160},
                           Row{{"--mirror", "h"}, PictureTurn::FlipHorizontal, 160, 120}}) {
        SCOPED_TRACE(row.options[0] + " " + row.options[1]);
        const std::string folder = FreshFolder("turned");
        std::vector<std::string> record = {"record", "--seconds", "0.5", "--out", folder};
        record.insert(record.end(), row.options.begin(), row.options.end());
        const CliResult recorded = RunCli(camera->Url(), record);
        ASSERT_EQ(recorded.exitCode, 0) << recorded.err;
        const std::string path = Trimmed(recorded.out);
        // The CLI's own "avi check" reads the file's header, which must give the turned size.
        const CliResult check = RunCli(camera->Url(), {"avi", "check", path});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_NE(check.out.find("size: " + std::to_string(row.width) + "x" +
                                 std::to_string(row.height) + "\n"),
                  std::string::npos)
            << check.out;
        // An empty string from PlaybackProblems means the file plays as MJPEG at the turned size.
        EXPECT_EQ(test::PlaybackProblems(path, {"mjpeg", row.width, row.height, "", -1}), "");
        const auto chunks = ReadAviVideoChunks(path);
        const auto served = camera->ServedPictures(0);
        ASSERT_FALSE(chunks.empty());
        // The recording's first picture is one the camera served; from there on, in order.
        const auto first = std::find_if(served.begin(), served.end(), [&](const auto& picture) {
            return TurnJpeg(picture.data(), picture.size(), row.turn).bytes == chunks[0];
        });
        ASSERT_NE(first, served.end());
        // There must be enough served pictures from that point on to cover every chunk.
        ASSERT_LE(chunks.size(), size_t(served.end() - first));
        for (size_t i = 0; i < chunks.size(); ++i) {
            const auto& picture = first[static_cast<std::ptrdiff_t>(i)];
            // Each chunk must equal TurnJpeg's output for the picture served at the same offset,
            // byte for byte.
            EXPECT_EQ(chunks[i], TurnJpeg(picture.data(), picture.size(), row.turn).bytes) << i;
        }

        std::vector<std::string> snapshot = {"snapshot", "--out", folder};
        snapshot.insert(snapshot.end(), row.options.begin(), row.options.end());
        const CliResult snapped = RunCli(camera->Url(), snapshot);
        ASSERT_EQ(snapped.exitCode, 0) << snapped.err;
        const std::vector<uint8_t> still = test::ReadBytes(Trimmed(snapped.out));
        // The snapshot's own frame header must give the turned size.
        const auto size = ReadJpegFrameSize(still.data(), still.size());
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, row.width);
        EXPECT_EQ(size->height, row.height);
    }
}

TEST(CliWifi, RefusesATurnItDoesNotKnow) {
    const std::string folder = FreshFolder("not-turned");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"record", "--seconds", "1", "--rotate", "360", "--out", folder},
          std::vector<std::string>{"snapshot", "--mirror", "d", "--out", folder},
          std::vector<std::string>{"snapshot", "--mirror"}}) {
        SCOPED_TRACE(arguments[1] + " " + arguments.back());
        // No camera needs to answer: the arguments are refused before any connection is attempted.
        const CliResult result = RunCli("http://127.0.0.1:9", arguments);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("(try --help)"), std::string::npos) << result.err;
    }
    // The folder was never created, so bad arguments are caught before anything is written.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace orvx
