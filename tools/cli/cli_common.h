// Helpers shared by the camera command groups of orvx-cli.
#pragma once

#include <string>

#include "base/settings_values.h"
#include "media/orientation.h"
#include "media/recording_status.h"

namespace orvx::cli {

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
// parts included), flushed at once.
void PrintRecordingFiles(const RecordingStatus& status);

// For a command that a termination signal (SIGINT, SIGTERM, SIGHUP) stopped once its work was
// finished and told: says so on stderr, remembers the signal and returns 128 + its number.
// main then ends the process by that signal, so a shell sees 130, 143 or 129 and a script
// stops as it would on Ctrl+C.
int StoppedBySignal(int signalNumber);
// The signal StoppedBySignal was given; 0 when none.
int SignalThatStoppedTheCommand();

}  // namespace orvx::cli
