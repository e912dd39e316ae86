// Failure: why something the program attempted did not happen, carried from the call that
// failed to the place where a person reads it.
//
//   Failure f = ErrnoFailure("create", "/videos/x.avi", EACCES);
//   f.Message()  -> "cannot create /videos/x.avi: Permission denied"
//
// A Failure names what was attempted ("create", "write a frame to", "connect to"), on what
// (a path, a URL, a device), and the cause in words (strerror text, libcurl's message, the
// HTTP status, GStreamer's error message). `code` keeps the number behind the cause (errno,
// CURLcode, HTTP status, GError code) for callers that branch on it; `detail` keeps debug text
// (GStreamer's debug string, the element's name) that belongs in a log, not in a message box.
//
// Plain value; any thread. `Outcome` is "no failure" or one Failure.
#pragma once

#include <optional>
#include <string>

namespace orvx {

enum class FailureSource { None, System, Curl, Http, GStreamer, Format };

struct Failure {
    std::string action;   // verb phrase: "create", "write a frame to", "connect to"
    std::string subject;  // path, URL or device
    std::string cause;    // human-readable cause: "No space left on device"
    FailureSource source = FailureSource::None;
    int code = 0;        // errno, CURLcode, HTTP status or GError code, by source
    std::string detail;  // debug text for the log; may be empty

    // "cannot <action> <subject>: <cause>" (parts that are empty are left out).
    std::string Message() const;
    // Message() followed by " (<detail>)" when there is detail: for standard error.
    std::string LogLine() const;
};

using Outcome = std::optional<Failure>;  // std::nullopt = it worked

// A Failure from an errno value: the cause is strerror(err), the code err.
Failure ErrnoFailure(std::string action, std::string subject, int err);

// A Failure whose cause is a plain description ("the picture has no frame header").
Failure FormatFailure(std::string action, std::string subject, std::string cause);

}  // namespace orvx
