// orvx-cli's WiFi camera commands: probe, info, set-resolution, set-wifi, record, snapshot.
//   orvx-cli --camera http://127.0.0.1:8080 record --seconds 5 --out /tmp/videos
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/application.h"
#include "base/termination_signal_pipe.h"
#include "base/text.h"
#include "capture/manager/camera_manager.h"
#include "cli_commands.h"
#include "cli_common.h"
#include "media/capture_names.h"
#include "wifi/http_mjpeg_data.h"
#include "wifi/stream_watch.h"
#include "wifi/wifi_credentials_check.h"

namespace orvx::cli {

// Printed as is by RunWifiCommand when any argument asks for help, and by main's PrintHelp between
// the recorder's and the USB cameras' sections, so its two-space indent and column match theirs.
const char* const kWifiHelp =
    "  probe                           exit 0 when a camera answers with a resolution\n"
    "  info                            the camera's resolutions in list order; \"* \" marks\n"
    "                                  the current one\n"
    "  set-resolution WxH              switch the camera to that resolution\n"
    "  set-wifi NAME PASSWORD          give the camera a new WiFi name (4 to 10 ASCII\n"
    "                                  characters) and password (8 digits)\n"
    "  record --seconds S [--out DIR] [--rotate D] [--mirror M]\n"
    "                                  record S seconds into DIR (default: the configured\n"
    "                                  video folder); restarts a stream that brings no\n"
    "                                  picture for 2 s; prints every file written, one a\n"
    "                                  line; exits 1 when the recording ended early or\n"
    "                                  misses pictures; on SIGINT, SIGTERM or SIGHUP it\n"
    "                                  finishes the file, then ends by that signal\n"
    "  snapshot [--out DIR] [--rotate D] [--mirror M]\n"
    "                                  save the next picture into DIR (default: the\n"
    "                                  configured picture folder); prints the file's path\n"
    "  --rotate 90|180|270, --mirror h|v (record, snapshot): turn the pictures clockwise,\n"
    "                                  then mirror them left-right (h) or top-bottom (v);\n"
    "                                  without loss where the picture's size allows\n";

// Must name the same six commands that RunWifiCommand dispatches on: main hands a command to the
// WiFi code only when this returns true, so a name left out here never reaches it.
bool IsWifiCommand(const std::string& command) {
    return command == "probe" || command == "info" || command == "set-resolution" ||
           command == "set-wifi" || command == "record" || command == "snapshot";
}

namespace {

constexpr int kOk = 0;
// Upper bound for RunSnapshot's polling loop; once it passes, the stream is ended and a snapshot
// still pending counts as no picture.
constexpr auto kSnapshotWait = std::chrono::seconds(10);
// A stopped worker leaves the network at libcurl's next callback, within about a second.
constexpr auto kWorkerEndWait = std::chrono::seconds(3);

// The trailing %c catches anything after the height: "1280x720" fills two fields and passes,
// "1280x720p" fills three and "1280" only one, so both fail. Zero or negative sizes are refused
// after the scan.
bool ParseSize(const std::string& text, int32_t* width, int32_t* height) {
    char rest = 0;
    return std::sscanf(text.c_str(), "%dx%d%c", width, height, &rest) == 2 && *width > 0 &&
           *height > 0;
}

// "camera at <url>: <cause>" for a camera that could not be reached or answered with an HTTP
// error; the failure's own message for anything else.
int FailCamera(const CHttpMjpegData& camera, const Failure& why) {
    // Curl and Http failures carry only the transport's cause, so the camera's address is put in
    // front; failures from other sources already word their whole message.
    if (why.source == FailureSource::Curl || why.source == FailureSource::Http)
        return Fail("camera at " + camera.BaseUrl() + ": " + why.cause);
    return Fail(why.Message());
}

// Options "--out DIR", "--rotate D", "--mirror M" and, when secondsWanted, "--seconds S".
// false after printing the error.
bool ParseStreamOptions(Args args, bool secondsWanted, std::string* out, double* seconds,
                        Orientation* orientation, int* exitCode) {
    // Each option takes its value by advancing i, so options may come in any order, and a repeated
    // --out or --seconds keeps its last value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (IsOrientationOption(option)) {
            if (i + 1 >= args.size()) {
                *exitCode = BadArguments(option + " needs a value");
                return false;
            }
            if (!TakeOrientationOption(option, args[++i], orientation, exitCode))
                return false;
            continue;
        }
        // One test covers both a missing value and an option this command does not take. For
        // example, "record --out" with nothing after it gives "--out needs a value", and "snapshot
        // --seconds 5" gives "unexpected argument --seconds" because secondsWanted is false.
        if (i + 1 >= args.size() ||
            (option != "--out" && (option != "--seconds" || !secondsWanted))) {
            *exitCode =
                BadArguments(i + 1 >= args.size() && (option == "--out" || option == "--seconds")
                                 ? option + " needs a value"
                                 : "unexpected argument " + option);
            return false;
        }
        const std::string& value = args[++i];
        if (option == "--out") {
            *out = value;
            continue;
        }
        // Only --seconds reaches here. The whole value must parse and lie in (0, 86400]: "5" and
        // "2.5" pass, "5s" leaves end on 's' and fails, and NaN fails the negated range test.
        char* end = nullptr;
        *seconds = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0' || !(*seconds > 0 && *seconds <= 86400)) {
            *exitCode = BadArguments("--seconds needs a number of seconds, not " + value);
            return false;
        }
    }
    // The caller passes seconds as 0 and only a valid --seconds makes it positive, so this is how
    // a record command without --seconds is caught.
    if (secondsWanted && *seconds <= 0) {
        *exitCode = BadArguments("record needs --seconds S");
        return false;
    }
    return true;
}

int RunProbe(CHttpMjpegData& camera) {
    Failure why;
    if (camera.ProbeCamera(&why))
        return kOk;
    return FailCamera(camera, why);
}

int RunInfo(CHttpMjpegData& camera) {
    Failure why;
    if (!camera.LoadCameraInfo(&why))
        return FailCamera(camera, why);
    // Lines come in the order Resolutions() yields them; the current one gets "* " and the others
    // two spaces, so the labels line up.
    for (const auto& [label, format] : camera.Resolutions()) {
        std::printf("%s%s\n", format.isCurrent ? "* " : "  ", WideToAnsi(label).c_str());
    }
    return kOk;
}

int RunSetResolution(CHttpMjpegData& camera, Args args) {
    int32_t width = 0;
    int32_t height = 0;
    if (args.size() != 1 || !ParseSize(args[0], &width, &height)) {
        return BadArguments("set-resolution needs one size such as 1280x720");
    }
    Failure why;
    // 0 means the camera took the size and -1 means the request itself failed with why filled in;
    // any other value is the camera's refusal, reported with the size as typed.
    const int32_t result = camera.SetResolution(width, height, &why);
    if (result == 0)
        return kOk;
    if (result == -1)
        return FailCamera(camera, why);
    return Fail("the camera refused " + args[0] + " (result " + std::to_string(result) + ")");
}

int RunSetWifi(CHttpMjpegData& camera, Args args) {
    if (args.size() != 2)
        return BadArguments("set-wifi needs NAME and PASSWORD");
    // Both are converted first, so the checks below judge the same wide text that SetWifi would
    // send, and bad input is refused before any request reaches the camera.
    const std::u16string name = AnsiToWide(args[0]);
    const std::u16string password = AnsiToWide(args[1]);
    if (!IsValidWifiName(name)) {
        return BadArguments("the WiFi name must have 4 to 10 ASCII characters");
    }
    if (!IsValidWifiPassword(password)) {
        return BadArguments("the WiFi password must be exactly 8 digits");
    }
    Failure why;
    if (camera.SetWifi(name, password, &why))
        return kOk;
    return FailCamera(camera, why);
}

// Ends the stream and waits (bounded) for its worker, so that no frame arrives afterwards.
void EndStream(CHttpMjpegData& camera) {
    // Stop is asked first, then the wait is bounded by kWorkerEndWait (3 s), so a worker that is
    // slow to end holds the command up for at most that long.
    camera.Stop();
    camera.WaitForWorkersToEnd(kWorkerEndWait);
}

// How the recording loop ended, beside the recording's own status.
struct RecordLoopEnd {
    int stoppingSignal = 0;               // the termination signal that stopped it, if any
    bool cameraLost = false;              // restarts of the stream brought no picture
    std::chrono::milliseconds missed{0};  // stalls: silences that reached the stall limit
    int restarts = 0;                     // restarts of the stream over the whole recording
};

// Records until the deadline, restarting the stream as the viewer does when it brings no
// picture (StreamWatch), until a termination signal, or until the recording ends by itself.
RecordLoopEnd RecordUntil(CHttpMjpegData& camera, std::chrono::steady_clock::time_point deadline,
                          TerminationSignalPipe& signals) {
    // The watch is reset to the current frame count and time just before the stream is started, so
    // its silence is measured from this moment rather than from object creation.
    StreamWatch watch(kDefaultStreamStallLimit, kDefaultMaxStreamRestarts);
    RecordLoopEnd end;
    watch.Reset(camera.FramesHandedOff(), std::chrono::steady_clock::now());
    camera.Restart();
    auto now = std::chrono::steady_clock::now();
    // Leaves when the recording ends by itself (IsRecording false) or when now reaches the
    // deadline; now is clamped to the deadline below, so the last pass ends the loop exactly
    // there.
    while (camera.IsRecording() && now < deadline) {
        // Blocks until a termination signal arrives or until the span UntilNextLook gives for this
        // deadline has passed, so the stream is looked at regularly without busy waiting.
        WaitForSignalOrTimeout(signals, UntilNextLook(deadline));
        // Only the first signal is kept; it stops the loop at once, and RunRecord then closes the
        // file and reports what it wrote before ending by that signal.
        if (const std::vector<int> received = signals.TakeSignals(); !received.empty()) {
            end.stoppingSignal = received.front();
            break;
        }
        // Clamping to the deadline keeps StalledTime and the lost-camera remainder below from
        // counting any time past what was asked.
        now = std::min(std::chrono::steady_clock::now(), deadline);
        // Read before Check, so the restart message below reports the silence as it stood when the
        // verdict was made.
        const std::chrono::milliseconds silence = watch.Silence(now);
        const StreamWatch::Verdict verdict = watch.Check(camera.FramesHandedOff(), now);
        // A lost camera ends the loop early; the time still left until the deadline is added to
        // missed after the loop.
        if (verdict == StreamWatch::Verdict::Lost) {
            std::fprintf(stderr,
                         "orvx-cli: the camera sent no picture after %d restarts of its stream; "
                         "it counts as lost\n",
                         kDefaultMaxStreamRestarts);
            end.cameraLost = true;
            break;
        }
        // No restart is made once the deadline has been reached, since the loop ends on this pass
        // anyway.
        if (verdict == StreamWatch::Verdict::Restart && now < deadline) {
            std::fprintf(stderr,
                         "orvx-cli: no picture from the camera for %lld ms; restarting its "
                         "stream\n",
                         static_cast<long long>(silence.count()));
            ++end.restarts;
            camera.Restart();
        }
    }
    // Worked example: 6 s asked, camera lost at 4 s after 1.5 s of stalls, so missed = 1.5 s + (6
    // - 4) s = 3.5 s.
    end.missed = watch.StalledTime(now);
    if (end.cameraLost)  // the rest of the time asked is missing too
        end.missed += std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    return end;
}

// Why pictures are missing: the stream's own failure, else the camera's silence.
std::string WhyNoPicture(const CHttpMjpegData& camera) {
    // Curl and Http failures get the camera's address in front, worded as in FailCamera; a stream
    // with no recorded failure is blamed on the camera's silence instead.
    if (const Outcome streamFailure = camera.LastStreamFailure()) {
        if (streamFailure->source == FailureSource::Curl ||
            streamFailure->source == FailureSource::Http)
            return "camera at " + camera.BaseUrl() + ": " + streamFailure->cause;
        return streamFailure->Message();
    }
    return "the camera at " + camera.BaseUrl() + " sent no picture";
}

// "the recording misses 2.0 s of the 6 s asked: <why> (1 restart of its stream)".
std::string Shortfall(const CHttpMjpegData& camera, const RecordLoopEnd& end, double seconds) {
    // The buffer holds the fixed wording plus both numbers, and snprintf truncates instead of
    // overflowing. %g prints a whole number of seconds such as 6 without trailing zeros, while
    // %.1f shows missed to a tenth: 2000 ms becomes 2.0.
    char text[96];
    std::snprintf(text, sizeof text, "the recording misses %.1f s of the %g s asked: ",
                  std::chrono::duration<double>(end.missed).count(), seconds);
    std::string message = text + WhyNoPicture(camera) + " (" + std::to_string(end.restarts) +
                          (end.restarts == 1 ? " restart" : " restarts") + " of its stream";
    // A lost camera adds its clause inside the same parentheses as the restart count.
    return message + (end.cameraLost ? "; the camera counts as lost)" : ")");
}

int RunRecord(CHttpMjpegData& camera, Args args) {
    std::string folder;
    double seconds = 0;
    Orientation orientation;
    int exitCode = kOk;
    // seconds stays 0 unless a valid --seconds was given, and in that case ParseStreamOptions has
    // already refused the command.
    if (!ParseStreamOptions(args, true, &folder, &seconds, &orientation, &exitCode))
        return exitCode;
    // Set before any streaming starts, so every recorded frame is turned the same way.
    camera.SetOrientation(orientation);
    if (folder.empty())
        folder = WideToAnsi(ConfiguredSettings().videoFolder);
    Failure why;
    // Camera info is loaded before any folder is created or file opened, so an unreachable camera
    // leaves nothing on disk.
    if (!camera.LoadCameraInfo(&why))
        return FailCamera(camera, why);
    if (!CreateFolder(folder))
        return kExitFailure;
    // From here on a termination signal stops the recording and the command tells what it
    // wrote, instead of leaving a file cut short.
    TerminationSignalPipe signals;
    // The file is named from the folder and the local time, so each recording gets its own name.
    const std::u16string path = RecordingPath(AnsiToWide(folder), LocalTimeNow());
    // An Outcome that holds a value is a failure; a recording that cannot begin ends the command
    // before any stream is started.
    if (const Outcome failure = camera.BeginRecording(path))
        return Fail(failure->Message());

    // The deadline is the start plus seconds converted from a double into the steady clock's
    // duration, so fractional values such as 2.5 s are kept.
    const auto started = std::chrono::steady_clock::now();
    const RecordLoopEnd end =
        RecordUntil(camera,
                    started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(seconds)),
                    signals);
    // The stream is ended first and the recording stopped after, so the file is closed only once
    // no more frames can be handed to it.
    EndStream(camera);
    camera.StopRecording();
    // Read after StopRecording, so it holds the final frame counts, the file list and any failure.
    const RecordingStatus status = camera.RecordingState();
    if (status.framesWritten > 0)  // an empty recording's files are removed below
        NoteCamera(status.files, WifiCameraIdentity(camera));
    // Elapsed covers the whole recording including its stop, and is used only in the summary on
    // stderr.
    const auto ended = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(ended - started).count();
    // The files are printed before the exit code is chosen, so a recording that failed or was
    // stopped by a signal still reports what it wrote.
    PrintRecordingFiles(status);
    std::fprintf(stderr, "orvx-cli: wrote %llu frames (%llu dropped) in %.2f s\n",
                 static_cast<unsigned long long>(status.framesWritten),
                 static_cast<unsigned long long>(status.framesDropped), elapsed);
    // Order of precedence: the recording's own failure comes first, then a stopping signal, then
    // no frames at all, then missing time; a signal with a failed recording still exits 1.
    if (status.failure)
        return Fail("the recording ended early: " + status.failure->Message());
    if (end.stoppingSignal != 0)
        return StoppedBySignal(end.stoppingSignal);
    // With no frames written, the stream's own failure is the better explanation; only without one
    // is the camera's silence reported.
    if (status.framesWritten == 0) {
        if (const Outcome streamFailure = camera.LastStreamFailure())
            return FailCamera(camera, *streamFailure);
        return Fail("no picture arrived from " + camera.BaseUrl());
    }
    // Any stall, even one followed by full recovery, or a lost camera turns an otherwise finished
    // recording into exit 1.
    if (end.missed.count() > 0 || end.cameraLost)
        return Fail(Shortfall(camera, end, seconds));
    return kOk;
}

int RunSnapshot(CHttpMjpegData& camera, Args args) {
    std::string folder;
    // ParseStreamOptions needs somewhere to write seconds even though secondsWanted is false; it
    // stays 0 and is never read.
    double unused = 0;
    Orientation orientation;
    int exitCode = kOk;
    if (!ParseStreamOptions(args, false, &folder, &unused, &orientation, &exitCode))
        return exitCode;
    camera.SetOrientation(orientation);
    if (folder.empty())
        folder = WideToAnsi(ConfiguredSettings().pictureFolder);
    // The folder is created before the camera is contacted, so a folder that cannot be made ends
    // the command without streaming.
    if (!CreateFolder(folder))
        return kExitFailure;
    // Only for the notes: a camera that does not tell its name still gives its picture.
    camera.LoadCameraInfo();
    const std::u16string path = JpegSnapshotPath(AnsiToWide(folder), LocalTimeNow());
    // The snapshot is requested before the stream starts, so it is already pending when the first
    // picture arrives.
    camera.RequestSnapshot(path);
    camera.Restart();
    const auto deadline = std::chrono::steady_clock::now() + kSnapshotWait;
    // A first short sleep lets the stream start before IsStreaming is tested, so the loop does not
    // give up on a stream that has not yet begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Polls every 10 ms and stops when the picture is taken, when the stream ends, or when the 10
    // s kSnapshotWait has passed.
    while (camera.IsSnapshotPending() && camera.IsStreaming() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The stream ends before the result is read, so no later frame can change it.
    EndStream(camera);
    // Still pending means no picture came in time; as in RunRecord, the stream's own failure is
    // preferred as the reason.
    if (camera.IsSnapshotPending()) {
        if (const Outcome streamFailure = camera.LastStreamFailure())
            return FailCamera(camera, *streamFailure);
        return Fail("no picture arrived from " + camera.BaseUrl());
    }
    const SnapshotResult result = camera.LastSnapshot();
    if (result.failure)
        return Fail(result.failure->Message());
    // The file is noted with the camera only after the snapshot succeeded, then its path goes to
    // stdout for scripts.
    NoteCamera({result.path}, WifiCameraIdentity(camera));
    std::printf("%s\n", WideToAnsi(result.path).c_str());
    return kOk;
}

}  // namespace

int RunWifiCommand(const std::string& command, Args args, const std::string& cameraUrl) {
    // Help is checked before the address is validated, so --help works whatever --camera holds.
    if (WantsHelp(args)) {
        std::fputs(kWifiHelp, stdout);
        return kOk;
    }
    std::string baseUrl = cameraUrl;
    while (!baseUrl.empty() && baseUrl.back() == '/')
        baseUrl.pop_back();
    if (!baseUrl.starts_with("http://")) {
        return BadArguments("the camera address must start with http:// (got " + cameraUrl + ")");
    }
    // A fresh camera object is made for each command and is used only by that command.
    CHttpMjpegData camera(baseUrl);
    if (command == "probe")
        return args.empty() ? RunProbe(camera) : BadArguments("probe takes no arguments");
    if (command == "info")
        return args.empty() ? RunInfo(camera) : BadArguments("info takes no arguments");
    if (command == "set-resolution")
        return RunSetResolution(camera, args);
    if (command == "set-wifi")
        return RunSetWifi(camera, args);
    if (command == "record")
        return RunRecord(camera, args);
    if (command == "snapshot")
        return RunSnapshot(camera, args);
    // Reached only with a name that IsWifiCommand would refuse, since main checks it before
    // calling here.
    return BadArguments("unknown command " + command);
}

}  // namespace orvx::cli
