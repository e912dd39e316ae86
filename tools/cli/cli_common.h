// Helpers shared by the camera command groups of orvx-cli.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/settings_values.h"
#include "media/orientation.h"
#include "media/recording_status.h"

namespace orvx {
class TerminationSignalPipe;
struct CameraIdentity;
}  // namespace orvx

namespace orvx::cli {

// How often a recording's loop looks at its camera and its file: a few times a second is soon
// enough to notice an end, and each wake-up costs the processor as much as a recorded frame.
inline constexpr std::chrono::milliseconds kRecordLoopInterval{100};

inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadArguments = 2;

// One line "orvx-cli: MESSAGE" on stderr; returns kExitFailure.
int Fail(const std::string& message);

// One line "orvx-cli: MESSAGE (try --help)" on stderr; returns kExitBadArguments.
int BadArguments(const std::string& message);

// The settings of config.cfg when it exists, read without writing anything back; else the
// built-in ones. The commands take their default folders from it; an empty stored folder
// gives the built-in one.
SettingsValues ConfiguredSettings();

// Creates folder and its parents as needed. false after printing "orvx-cli: cannot create
// folder DIR: <cause>" (or "... DIR: Not a directory").
bool CreateFolder(const std::string& folder);

// "--rotate 90|180|270" and "--mirror h|v" of record and snapshot.
bool IsOrientationOption(const std::string& option);
// Takes the option's value into *orientation. false after printing the error ("--rotate
// needs 90, 180 or 270, not 45") with *exitCode set to kExitBadArguments.
bool TakeOrientationOption(const std::string& option, const std::string& value,
                           Orientation* orientation, int* exitCode);

// Every file a recording wrote, one path a line on stdout, in order (roll-over and size-change
// parts included), flushed at once. A recording that no frame reached prints nothing: its
// empty files are removed, each said on stderr.
void PrintRecordingFiles(const RecordingStatus& status);

// Records the camera (name and picture size) in the notes beside each file the command took,
// as the viewer does. A notes file that cannot be written costs the file only these notes:
// "orvx-cli: cannot record the camera of <path>: <cause>" on stderr, the exit status stays.
void NoteCamera(const std::vector<std::u16string>& files, const CameraIdentity& camera);

// For a command that a termination signal (SIGINT, SIGTERM, SIGHUP) stopped once its work was
// finished and told: says so on stderr, remembers the signal and returns 128 + its number.
// main then ends the process by that signal, so a shell sees 130, 143 or 129 and a script
// stops as it would on Ctrl+C.
int StoppedBySignal(int signalNumber);
// Sleeps up to limit, and returns at once when a termination signal arrives (TakeSignals then
// reads it) or, when wakeFd is given, when wakeFd becomes readable (the caller drains it).
void WaitForSignalOrTimeout(const TerminationSignalPipe& termination,
                            std::chrono::milliseconds limit, int wakeFd = -1);
// How long a recording's loop waits before its next look: interval, or less so that it looks
// again at deadline.
std::chrono::milliseconds UntilNextLook(std::chrono::steady_clock::time_point deadline,
                                        std::chrono::milliseconds interval = kRecordLoopInterval);
// The signal StoppedBySignal was given; 0 when none.
int SignalThatStoppedTheCommand();

}  // namespace orvx::cli
