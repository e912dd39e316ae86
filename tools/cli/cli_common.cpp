/*
 * Shared plumbing for the camera command groups. It prints errors with fixed exit codes, reads the
 * orientation options, loads the stored settings with non-empty folders, and creates folders. It
 * reports a recording's files, or deletes them when no frame arrived, and writes camera notes
 * beside files. Record loops pair UntilNextLook with WaitForSignalOrTimeout, which sleeps until a
 * termination signal or a wake descriptor fires. StoppedBySignal stores its signal in file-level
 * state that SignalThatStoppedTheCommand reads back, so it must run first.
 */
#include "cli_common.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/core/application.h"
#include "app/core/password_protection.h"
#include "app/core/settings_file.h"
#include "base/folders.h"
#include "base/termination_signal_pipe.h"
#include "base/text.h"
#include "capture/manager/camera_manager.h"
#include "gallery/sidecar.h"

namespace orvx::cli {

int Fail(const std::string& message) {
    std::fprintf(stderr, "orvx-cli: %s\n", message.c_str());
    return kExitFailure;
}

int BadArguments(const std::string& message) {
    std::fprintf(stderr, "orvx-cli: %s (try --help)\n", message.c_str());
    return kExitBadArguments;
}

// Both options take a value, so a caller that sees true also passes the next argument to
// TakeOrientationOption.
bool IsOrientationOption(const std::string& option) {
    return option == "--rotate" || option == "--mirror";
}

// Any option other than --rotate is taken as --mirror, so it relies on IsOrientationOption having
// been checked. Rotation 0 and Mirror::None parse but are refused, because a given option must
// change the picture.
bool TakeOrientationOption(const std::string& option, const std::string& value,
                           Orientation* orientation, int* exitCode) {
    if (option == "--rotate") {
        const std::optional<int32_t> degrees = ParseRotation(value);
        if (!degrees || *degrees == 0) {
            *exitCode = BadArguments("--rotate needs 90, 180 or 270, not " + value);
            return false;
        }
        orientation->degrees = *degrees;
        return true;
    }
    const std::optional<Mirror> mirror = ParseMirror(value);
    if (!mirror || *mirror == Mirror::None) {
        *exitCode = BadArguments("--mirror needs h or v, not " + value);
        return false;
    }
    orientation->mirror = *mirror;
    return true;
}

SettingsValues ConfiguredSettings() {
    PasswordProtector protector(PasswordProtector::DefaultKeyPath());
    const std::string path = WideToAnsi(DataFolder()) + "config.cfg";
    SettingsValues settings = LoadSettingsFile(path, Application::BuiltInSettings(), protector);
    // A stored empty folder would put files at the root of the file system.
    if (settings.videoFolder.empty())
        settings.videoFolder = DefaultVideoFolder();
    if (settings.pictureFolder.empty())
        settings.pictureFolder = DefaultPictureFolder();
    return settings;
}

// The is_directory check catches a path that already exists but is not a directory, in case
// create_directories reported no error for it; the text of ENOTDIR is then the cause printed.
bool CreateFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        Fail("cannot create folder " + folder + ": " + error.message());
        return false;
    }
    if (!std::filesystem::is_directory(folder, error)) {
        Fail("cannot create folder " + folder + ": " + std::strerror(ENOTDIR));
        return false;
    }
    return true;
}

// A file that cannot be unlinked is passed over silently; only removals that succeed are reported.
void PrintRecordingFiles(const RecordingStatus& status) {
    if (status.framesWritten == 0) {
        // Nothing of the camera's reached them: a path printed would pass for a recording.
        for (const std::u16string& file : status.files) {
            const std::string path = WideToAnsi(file);
            if (::unlink(path.c_str()) == 0)
                std::fprintf(stderr, "orvx-cli: removed %s: no frame reached it\n", path.c_str());
        }
        return;
    }
    for (const std::u16string& file : status.files)
        std::printf("%s\n", WideToAnsi(file).c_str());
    // Flushed so that a script reading the pipe gets the paths now and not when the process ends.
    std::fflush(stdout);
}

void NoteCamera(const std::vector<std::u16string>& files, const CameraIdentity& camera) {
    // Either a name or a complete size is enough for a note. An empty name with a width of 640 and
    // a height of 0 writes nothing.
    if (camera.name.empty() && (camera.width <= 0 || camera.height <= 0))
        return;  // nothing known: no notes file for nothing
    for (const std::u16string& file : files) {
        const std::string path = WideToAnsi(file);
        const gallery::SidecarWrite written =
            gallery::RecordCamera(path, WideToAnsi(camera.name), camera.width, camera.height);
        if (!written.keptDamaged.empty())
            std::fprintf(stderr, "orvx-cli: damaged notes of %s kept as %s\n", path.c_str(),
                         written.keptDamaged.c_str());
        if (!written.ok)
            std::fprintf(stderr, "orvx-cli: cannot record the camera of %s: %s\n", path.c_str(),
                         written.error.c_str());
    }
}

namespace {
// Zero until StoppedBySignal runs; nothing else in this file writes it.
int gStoppingSignal = 0;
}  // namespace

int StoppedBySignal(int signalNumber) {
    std::fprintf(stderr, "orvx-cli: stopped by %s\n", TerminationSignalName(signalNumber));
    gStoppingSignal = signalNumber;
    // The shell's convention for death by signal: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    return 128 + signalNumber;
}

int SignalThatStoppedTheCommand() {
    return gStoppingSignal;
}

void WaitForSignalOrTimeout(const TerminationSignalPipe& termination,
                            std::chrono::milliseconds limit, int wakeFd) {
    // A descriptor of -1 is left out by poll.
    pollfd watched[2] = {{termination.ReadFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // The result is ignored. An early wake, an interruption or an error all just return, so the
    // caller must look at the pipe and at wakeFd itself.
    poll(watched, 2, static_cast<int>(limit.count()));
}

std::chrono::milliseconds UntilNextLook(std::chrono::steady_clock::time_point deadline,
                                        std::chrono::milliseconds interval) {
    // Rounded up, so the loop does not wake a fraction of a millisecond before the deadline and
    // need an extra turn.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With 250 ms left and an interval of 100 ms the wait is 100 ms; with 40.2 ms left it is 41
    // ms. A deadline already past gives 1 ms, never 0 or a negative poll timeout.
    return std::clamp(left, std::chrono::milliseconds{1}, interval);
}

}  // namespace orvx::cli
