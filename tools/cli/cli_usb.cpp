// orvx-cli usb ...: USB cameras through the capture engine and the camera manager.
//   ORVX_FAKE_CAMERAS=2 orvx-cli usb list
//   orvx-cli usb record 0 --seconds 5 --format MJPG-1280*720-30FPS --out /tmp/videos
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/application.h"
#include "base/termination_signal_pipe.h"
#include "base/text.h"
#include "capture/fakecam/fake_cameras.h"
#include "capture/manager/camera_manager.h"
#include "capture/usb/sample_grabber_callback.h"
#include "capture/usb/usb_events.h"
#include "cli_commands.h"
#include "cli_common.h"
#include "media/capture_names.h"

namespace orvx::cli {

// Runs the usb subcommands. list and formats open a bare UsbCapture to enumerate devices or
// formats, and controls goes to RunUsbControls. record and snapshot build a CameraManager over a
// CommandCameras host, start the camera through StartCamera, then poll it on this thread until a
// deadline, a signal or a loss. A LossWatch receives the engine's events: it notes a lost device
// and, through a non-blocking pipe, wakes the record loop when graph events arrive. Argument
// errors return through BadArguments or kExitBadArguments, and camera or file trouble through Fail
// or kExitFailure.
const char* const kUsbHelp =
    "USB cameras (ORVX_FAKE_CAMERAS=N adds N fake ones):\n"
    "  usb list                        one line per camera: index, name, device path\n"
    "  usb formats INDEX               the camera's formats in list order; \"* \" marks the\n"
    "                                  current one\n"
    "  usb record INDEX --seconds S [--format LABEL] [--out DIR] [--rotate D] [--mirror M]\n"
    "                                  record S seconds into DIR (default: the configured\n"
    "                                  video folder); prints every file written (a new one\n"
    "                                  when the frame size changes), then on standard error\n"
    "                                  the frames written and dropped; exits 1 when the\n"
    "                                  recording could not start or ended early; on\n"
    "                                  SIGINT, SIGTERM or SIGHUP it finishes the file,\n"
    "                                  then ends by that signal\n"
    "  usb snapshot INDEX [--out DIR] [--rotate D] [--mirror M]\n"
    "                                  save the next frame as a bitmap into DIR (default:\n"
    "                                  the configured picture folder); prints its path\n"
    "  usb controls INDEX              the camera's picture controls by group: name, type,\n"
    "                                  value, range or menu, default, flags, full name\n"
    "  usb controls INDEX NAME=VALUE...\n"
    "                                  set controls in the order given (VALUE: a number,\n"
    "                                  a menu entry's name, on or off) and print what the\n"
    "                                  camera reads back; a name or value the camera does\n"
    "                                  not have changes nothing (exit 2); exit 1 when the\n"
    "                                  camera refused one, with the cause; the viewer's\n"
    "                                  remembered values stay as they are\n"
    "  --rotate 90|180|270, --mirror h|v (record, snapshot): turn the pictures clockwise,\n"
    "                                  then mirror them left-right (h) or top-bottom (v);\n"
    "                                  JPEG pictures without loss where their size allows\n";

namespace {

// How long a snapshot waits for its picture after asking for it, before giving up.
constexpr auto kFirstFrameTimeout = std::chrono::seconds(10);

// What the cameras of one command use: a USB recording of the command's own, a resolution
// lock, and Application's picture folder (the configured one, or --out).
struct CommandCameras {
    OwnUsbRecording recording;
    std::mutex resolutionLock;

    // std::mutex cannot be copied, so the host refers to this object's lock, and a CommandCameras
    // must outlive the CameraManager built from its Host(). The folder callback asks Application
    // each time it runs, so settings stored there before the camera starts are the ones used.
    CameraHost Host() {
        return {recording.Target(), resolutionLock,
                [] { return Application::Instance().PictureFolderForFiles(); }};
    }
};

// Indexes from 0 to 1000 in decimal: "" and "2a" fail the end check, while "-1" and "1001" fail
// the range.
bool ParseIndex(const std::string& text, int32_t* index) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0 || value > 1000)
        return false;
    *index = static_cast<int32_t>(value);
    return true;
}

// Defaults stand when an option is absent. An empty out or format means the configured folder and
// the camera's own start format. seconds 0 is treated by RunRecord as missing.
struct Options {
    int32_t index = 0;
    std::string out;
    std::string format;
    double seconds = 0;
    Orientation orientation;
};

// INDEX followed by the options allowed in `allowed` ("--out", "--seconds", "--format").
bool ParseOptions(Args args, std::initializer_list<std::string_view> allowed, Options* options,
                  int* exitCode) {
    if (args.empty() || !ParseIndex(args[0], &options->index)) {
        *exitCode =
            BadArguments(args.empty() ? "missing camera INDEX" : "not a camera index: " + args[0]);
        return false;
    }
    // Options come in pairs after INDEX, so i steps by two: for "0 --seconds 5 --out /tmp/v" it
    // visits 1 and 3. An option outside allowed is refused before its value is read.
    for (size_t i = 1; i < args.size(); i += 2) {
        const std::string& option = args[i];
        if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
            *exitCode = BadArguments("unexpected argument " + option);
            return false;
        }
        if (i + 1 >= args.size()) {
            *exitCode = BadArguments(option + " needs a value");
            return false;
        }
        const std::string& value = args[i + 1];
        if (IsOrientationOption(option)) {
            if (!TakeOrientationOption(option, value, &options->orientation, exitCode))
                return false;
        } else if (option == "--out") {
            options->out = value;
        } else if (option == "--format") {
            options->format = value;
        } else {
            char* end = nullptr;
            options->seconds = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(options->seconds > 0) ||
                options->seconds > 24 * 3600) {
                *exitCode = BadArguments("--seconds needs a positive number");
                return false;
            }
        }
    }
    return true;
}

bool PrepareFolder(const std::string& folder) {
    std::error_code error;
    // The create result is not checked. Success is judged only by whether the path is a directory
    // afterwards, so an existing folder passes and a path naming a file fails.
    std::filesystem::create_directories(folder, error);
    if (std::filesystem::is_directory(folder, error))
        return true;
    Fail("cannot create folder " + folder);
    return false;
}

// Lists the cameras; false (after printing why) when index is not one of them.
bool FindCamera(UsbCapture& usb, int32_t index) {
    usb.EnumerateDevices();
    if (usb.devices.empty()) {
        Fail("no USB camera found");
        return false;
    }
    // devices is keyed by index, so count tests the requested index directly.
    if (usb.devices.count(index) == 0) {
        Fail("no USB camera with index " + std::to_string(index) + " (try: orvx-cli usb list)");
        return false;
    }
    return true;
}

// The engine's events for a command: a lost camera is remembered, and graph events (the
// camera's errors among them) wake the command's loop through a pipe, so that a recording
// needs no regular look to notice them.
class LossWatch {
public:
    // Set from the engine's threads and read by the command's loop, hence atomic; nothing here
    // clears it, so one loss ends the command.
    std::atomic<bool> lost{false};

    LossWatch() {
        // Non-blocking so a write never stalls the engine's thread on a full pipe, and TakeWakeUps
        // can drain until read finds nothing; O_CLOEXEC closes the descriptors across exec.
        if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
            wake_[0] = wake_[1] = -1;  // the loop then looks regularly instead
    }
    ~LossWatch() {
        for (int fd : wake_) {
            if (fd >= 0)
                close(fd);
        }
    }
    LossWatch(const LossWatch&) = delete;
    LossWatch& operator=(const LossWatch&) = delete;

    UsbEventTarget Target() {
        // Runs on the engine's threads, so it only sets the flag or writes one byte; the loop does
        // the handling through HandleGraphEvents.
        return [this](UsbEvent event) {
            if (event == UsbEvent::DeviceLost)
                lost = true;
            if (event == UsbEvent::GraphEvent && wake_[1] >= 0) {
                const char byte = 1;
                // A full pipe already holds a wake-up.
                [[maybe_unused]] const ssize_t written = write(wake_[1], &byte, 1);
            }
        };
    }

    // -1 when events cannot wake the loop.
    int WakeFd() const { return wake_[0]; }
    // How long the loop may wait: events wake it, so it only looks now and then for what
    // sends none (a recording whose file failed).
    std::chrono::milliseconds LookInterval() const {
        // With the pipe, events wake the loop, and the one-second look covers only what sends
        // none; without it the loop falls back to kRecordLoopInterval.
        return wake_[0] >= 0 ? kEventWakenLookInterval : kRecordLoopInterval;
    }
    // Called before the loop handles events. A byte written during HandleGraphEvents then stays in
    // the pipe and ends the next wait at once, so no event is slept through.
    void TakeWakeUps() {
        char bytes[64];
        while (wake_[0] >= 0 && read(wake_[0], bytes, sizeof bytes) > 0) {
        }
    }

private:
    static constexpr std::chrono::milliseconds kEventWakenLookInterval{1000};
    int wake_[2] = {-1, -1};
};

// Why the camera stopped: another program holds it or the user may not open it (the engine's
// cause), else it was lost (pulled, or it failed while streaming).
std::string LossMessage(const UsbCapture& usb, const std::string& aftermath) {
    // A cause with a specific code gives its own message. kCameraOther, or no cause at all, reads
    // as a loss, with the cause's text in parentheses when there is one.
    const Outcome cause = usb.CameraFailure();
    std::string message = cause && cause->code != UsbCapture::kCameraOther
                              ? cause->Message()
                              : "the camera was lost" + (cause ? " (" + cause->cause + ")" : "");
    // A non-empty aftermath is joined after "; ", as in "the camera was lost; the recording holds
    // what came before".
    return aftermath.empty() ? message : message + "; " + aftermath;
}

int RunList(Args args) {
    if (!args.empty())
        return BadArguments("unexpected argument " + args[0]);
    OwnUsbRecording recording;
    UsbCapture usb(recording.Target());
    usb.EnumerateDevices();
    if (usb.devices.empty())
        return Fail("no USB camera found");
    // One tab-separated line per device in the map's key order, with names converted from wide
    // strings.
    for (const auto& [index, device] : usb.devices) {
        std::printf("%d\t%s\t%s\n", index, WideToAnsi(device.friendlyName).c_str(),
                    WideToAnsi(device.devicePath).c_str());
    }
    return 0;
}

int RunFormats(Args args) {
    Options options;
    int exitCode = 0;
    // An empty allowed list means INDEX alone: any further argument is reported as unexpected.
    if (!ParseOptions(args, {}, &options, &exitCode))
        return exitCode;
    OwnUsbRecording recording;
    UsbCapture usb(recording.Target());
    if (!FindCamera(usb, options.index))
        return kExitFailure;
    GstElement* element = nullptr;
    // Formats are listed only after the device is bound; the element reference handed back is not
    // used here and is released at once.
    if (usb.BindDevice(options.index, &element) != kUsbOk) {
        return Fail("cannot open USB camera " + std::to_string(options.index));
    }
    gst_object_unref(element);
    usb.EnumerateFormats();
    if (usb.formats.empty())
        return Fail("the camera lists no format");
    for (const auto& [label, format] : usb.formats) {
        std::printf("%s%s\n", format.isCurrent ? "* " : "  ", WideToAnsi(label).c_str());
    }
    return 0;
}

// Starts the camera's preview through the manager, in the format asked for if any.
int StartCamera(CameraManager& camera, const Options& options, LossWatch& watch) {
    camera.usb.SetEventTarget(watch.Target());
    camera.usb.LeaveOutPreview();
    if (!FindCamera(camera.usb, options.index))
        return kExitFailure;
    camera.sourceKind = SourceKind::Usb;
    camera.selectedDevice = options.index;
    // Shared by both start paths: it appends the engine's cause to the failure when there is one.
    const auto startFailure = [&camera, &options] {
        const Outcome cause = camera.usb.CameraFailure();
        return Fail("cannot start USB camera " + std::to_string(options.index) +
                    (cause ? ": " + cause->Message() : std::string()));
    };
    if (options.format.empty())
        return camera.StartPreview(options.index, 0, 0) ? 0 : startFailure();
    // With a format asked for, the camera starts in it at once: a real camera takes a moment
    // to switch, and the format it would start in first may be slow (YUYV 1080p at 5 fps).
    GstElement* element = nullptr;
    if (camera.usb.BindDevice(options.index, &element) != kUsbOk)
        return Fail("cannot open USB camera " + std::to_string(options.index));
    gst_object_unref(element);
    camera.usb.EnumerateFormats();
    const std::u16string label = AnsiToWide(options.format);
    // Labels must match exactly after the wide conversion. An unknown one exits 2 like other
    // argument errors, pointing at usb formats.
    if (camera.usb.formats.count(label) == 0) {
        std::fprintf(stderr,
                     "orvx-cli: the camera has no format %s (try: orvx-cli usb formats %d)\n",
                     options.format.c_str(), options.index);
        return kExitBadArguments;
    }
    // ChangeFormat serves as the start here, so no preview is started in another format first.
    if (camera.ChangeFormat(label) != kUsbOk)
        return startFailure();
    return 0;
}

int RunRecord(Args args) {
    Options options;
    int exitCode = 0;
    if (!ParseOptions(args, {"--seconds", "--format", "--out", "--rotate", "--mirror"}, &options,
                      &exitCode)) {
        return exitCode;
    }
    // seconds stays 0 only when --seconds was not given, since ParseOptions refuses 0 as a value.
    if (options.seconds <= 0)
        return BadArguments("record needs --seconds S");
    const std::string folder =
        options.out.empty() ? WideToAnsi(ConfiguredSettings().videoFolder) : options.out;
    if (!PrepareFolder(folder))
        return kExitFailure;
    // From here on a termination signal stops the recording and the command tells what it
    // wrote, instead of leaving a file cut short.
    TerminationSignalPipe signals;
    LossWatch watch;  // outlives the engine, whose threads may call its target until it ends
    // Declared after the watch and before the manager. Locals are destroyed in reverse order, so
    // the manager goes first, then its host, then the watch.
    CommandCameras cameras;
    CameraManager camera(cameras.Host());
    camera.usb.LeaveOutPictures();  // it only records: no snapshot branch
    if (const int started = StartCamera(camera, options, watch); started != 0)
        return started;
    camera.SetOrientation(options.orientation);
    // The name comes from the folder and the local time at start; status.files below lists every
    // file actually written.
    const std::u16string path = RecordingPath(AnsiToWide(folder), LocalTimeNow());
    if (const Outcome failed = camera.usb.BeginUsbRecording(path))
        return Fail(failed->Message());
    const auto started = std::chrono::steady_clock::now();
    // The double is converted to the clock's own duration, so --seconds 2.5 puts end 2.5 s after
    // started.
    const auto end = started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(options.seconds));
    int stoppingSignal = 0;
    // Stops at the first of these: the time is up, the camera is lost, a termination signal
    // arrives, or the recording stops running on its own.
    while (std::chrono::steady_clock::now() < end && !watch.lost && stoppingSignal == 0 &&
           camera.usb.UsbRecordingState().running) {
        watch.TakeWakeUps();
        camera.usb.HandleGraphEvents();
        // The wait returns early for a signal or for a byte on the watch's descriptor; otherwise
        // UntilNextLook bounds it from end and the look interval.
        WaitForSignalOrTimeout(signals, UntilNextLook(end, watch.LookInterval()), watch.WakeFd());
        if (const std::vector<int> received = signals.TakeSignals(); !received.empty())
            stoppingSignal = received.front();
    }
    // Taken before stopping and tearing down, while the camera is still the active one.
    const CameraIdentity identity = camera.ActiveCamera();
    camera.StopRecording();
    camera.usb.TearDownGraph();
    const RecordingStatus status = camera.usb.UsbRecordingState();
    if (status.framesWritten > 0)  // an empty recording's files are removed below
        NoteCamera(status.files, identity);
    // Measured up to now, so the printed time includes stopping, and it falls short of --seconds
    // when the loop ended early.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    PrintRecordingFiles(status);
    std::fprintf(stderr, "orvx-cli: recorded %llu frames in %.2f s, dropped %llu\n",
                 static_cast<unsigned long long>(status.framesWritten), seconds,
                 static_cast<unsigned long long>(status.framesDropped));
    // Exit causes are checked in order of precedence: a recording failure, then a signal, then a
    // loss, then a recording with no frame. Files are listed before any of them.
    if (status.failure)
        return Fail("the recording ended early: " + status.failure->Message());
    if (stoppingSignal != 0)
        return StoppedBySignal(stoppingSignal);
    if (watch.lost)
        return Fail(LossMessage(
            camera.usb, status.framesWritten > 0 ? "the recording holds what came before" : ""));
    if (status.framesWritten == 0)
        return Fail("no frame arrived from the camera");
    return 0;
}

int RunSnapshot(Args args) {
    Options options;
    int exitCode = 0;
    if (!ParseOptions(args, {"--out", "--rotate", "--mirror"}, &options, &exitCode))
        return exitCode;
    Application& app = Application::Instance();
    // --out replaces the picture folder in these settings. They are then stored in Application,
    // where the host's folder callback reads them.
    SettingsValues settings = ConfiguredSettings();
    if (!options.out.empty())
        settings.pictureFolder = AnsiToWide(options.out);
    if (!PrepareFolder(WideToAnsi(settings.pictureFolder)))
        return kExitFailure;
    app.SetSettings(settings);
    LossWatch watch;  // outlives the engine, whose threads may call its target until it ends
    CommandCameras cameras;
    CameraManager camera(cameras.Host());
    if (const int started = StartCamera(camera, options, watch); started != 0)
        return started;
    camera.SetOrientation(options.orientation);
    // The snapshot counts as done when the sequence moves past this value, so an earlier picture
    // is never taken for the new one.
    const uint64_t servedBefore = camera.usb.LastSnapshot().sequence;
    camera.TakeSnapshot();
    const auto deadline = std::chrono::steady_clock::now() + kFirstFrameTimeout;
    // Polls every 10 ms for up to kFirstFrameTimeout (10 s), handling graph events on this thread;
    // a loss ends the wait early.
    while (camera.usb.LastSnapshot().sequence == servedBefore && !watch.lost &&
           std::chrono::steady_clock::now() < deadline) {
        camera.usb.HandleGraphEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const CameraIdentity identity = camera.ActiveCamera();
    camera.usb.TearDownGraph();
    const SnapshotResult outcome = camera.usb.LastSnapshot();
    // The sequence has not moved, so no picture came. The grabber's request flag is reset before
    // failing, and a loss is reported apart from silence.
    if (outcome.sequence == servedBefore) {
        SampleGrabberCallback::Instance().snapshotRequested = 0;
        return Fail(watch.lost ? LossMessage(camera.usb, "") : "no frame arrived from the camera");
    }
    // A new sequence can still carry a failure; its message is printed instead of a path.
    if (outcome.failure)
        return Fail(outcome.failure->Message());
    NoteCamera({outcome.path}, identity);
    std::printf("%s\n", WideToAnsi(outcome.path).c_str());
    return 0;
}

}  // namespace

int RunUsbCommand(Args args) {
    if (args.empty()) {
        // With no subcommand, the help goes to standard error with exit 2. An explicit help
        // request prints to standard output and exits 0.
        std::fputs(kUsbHelp, stderr);
        return kExitBadArguments;
    }
    const std::string& command = args[0];
    const Args rest = args.subspan(1);
    // WantsHelp on the rest lets "usb record --help" show the whole usb help before record's
    // options are parsed.
    if (command == "-h" || command == "--help" || command == "help" || WantsHelp(rest)) {
        std::fputs("usage: orvx-cli usb list|formats|record|snapshot|controls ...\n\n", stdout);
        std::fputs(kUsbHelp, stdout);
        return 0;
    }
    // Called before any subcommand enumerates, so fake cameras asked for by ORVX_FAKE_CAMERAS can
    // appear.
    RegisterFakeCamerasFromEnvironment();
    if (command == "list")
        return RunList(rest);
    if (command == "formats")
        return RunFormats(rest);
    if (command == "record")
        return RunRecord(rest);
    if (command == "snapshot")
        return RunSnapshot(rest);
    if (command == "controls")
        return RunUsbControls(rest);
    return BadArguments("unknown command usb " + command);
}

}  // namespace orvx::cli
