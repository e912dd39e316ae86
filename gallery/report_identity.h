// What the gallery remembers for the next report: the company's name and its logo file. Kept
// in a small JSON file of its own ({"company": "...", "logo": "<path>"}; unknown fields
// kept on rewrite), so config.cfg's fixed layout is not touched. Written through a temporary
// file and a rename. Any thread; no shared state.
#pragma once

#include <string>

#include "base/safe_file_write.h"

namespace orvx::gallery {

struct ReportIdentity {
    std::string company;
    std::string logoPath;
};

// The per-user file: the program's data folder + "report.json".
std::string DefaultReportIdentityFile();

// Empty values when the file is missing or cannot be read as such an object (a value that is
// not text counts as empty); error says why when it exists but cannot be used.
ReportIdentity ReadReportIdentity(const std::string& file, std::string* error = nullptr);

// false with error "cannot write <file>: <cause>".
bool WriteReportIdentity(const std::string& file, const ReportIdentity& identity,
                         std::string* error, const FileWriteCalls& calls = SystemFileWriteCalls());

}  // namespace orvx::gallery
