// Where a report may be written. The report's file name is typed by hand or picked in a dialog,
// so it may name one of the report's own pictures (the ".pdf" forgotten after a wildcard), a
// symbolic link, a device or a file the user still wants. Checked before anything is drawn:
//   - one of the report's files (the same file, by device and inode, under any name or link)
//     is never written over;
//   - a symbolic link is never replaced, unless it leads to a device or a pipe, or to the file
//     the program's standard output or error goes to (/dev/stdout with "> file");
//   - a character device or a pipe (/dev/null, /dev/full, a FIFO) is written as one: opened and
//     written in place, so a device that takes no bytes is an error, never renamed over; the
//     file behind standard output or error is written through that descriptor, at its place;
//   - any other file that is not a regular file (a folder, a block device, a socket) is refused;
//   - an existing regular file is replaced only when the caller says so (the command line's
//     --force; a save dialog that asked).
// Any thread; no shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/safe_file_write.h"

namespace orvx::gallery {

enum class OutputPolicy { KeepExisting, ReplaceExisting };

struct ReportOutput {
    enum class Kind {
        Refused,  // error says why
        File,     // a new file, or a regular file the caller allowed to be replaced
        Device,   // a character device or a pipe, written in place
    };
    Kind kind = Kind::Refused;
    bool exists = false;  // Refused because a regular file is there and may not be replaced
    int descriptor = -1;  // Device: the standard output or error to write to, else -1 (open)
    std::string error;
};

// Decides how outPath may be written, given the files the report is made of (pictures,
// recordings, marked versions).
ReportOutput CheckReportOutput(const std::string& outPath, const std::vector<std::string>& inputs,
                               OutputPolicy policy);

// Writes bytes to outPath as CheckReportOutput decided: a file through a temporary file and a
// rename (nothing half written is ever left), a device in place. false with error
// "cannot write <path>: <cause>".
bool WriteReportOutput(const std::string& outPath, const ReportOutput& output,
                       std::string_view bytes, std::string* error, const FileWriteCalls& calls);

}  // namespace orvx::gallery
