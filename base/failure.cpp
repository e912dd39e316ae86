/*
 * Builds the readable text of a Failure and makes Failures from an errno value or a plain cause.
 * Message joins action, subject and cause and leaves out empty parts; LogLine adds the detail for
 * logs. The two factories fill the fields and set the source.
 */
#include "base/failure.h"

#include <cstring>
#include <utility>

namespace orvx {

std::string Failure::Message() const {
    std::string text = "cannot " + action;
    // With action "record", an empty subject and cause "the program is ending", the text is
    // "cannot record: the program is ending".
    if (!subject.empty()) {
        text += " " + subject;
    }
    if (!cause.empty()) {
        text += ": " + cause;
    }
    return text;
}

std::string Failure::LogLine() const {
    return detail.empty() ? Message() : Message() + " (" + detail + ")";
}

Failure ErrnoFailure(std::string action, std::string subject, int err) {
    Failure failure;
    failure.action = std::move(action);
    failure.subject = std::move(subject);
    failure.cause = std::strerror(err);
    failure.source = FailureSource::System;
    failure.code = err;
    return failure;
}

Failure FormatFailure(std::string action, std::string subject, std::string cause) {
    Failure failure;
    failure.action = std::move(action);
    failure.subject = std::move(subject);
    failure.cause = std::move(cause);
    failure.source = FailureSource::Format;
    return failure;
}

}  // namespace orvx
