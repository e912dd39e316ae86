/*
 * Decides whether and how a report path may be written, then writes it. CheckReportOutput looks at
 * the name itself with lstat and at what it leads to with stat. It returns a ReportOutput whose
 * kind WriteReportOutput follows: File goes through ReplaceFileContents, and Device is written in
 * place, either through an inherited standard descriptor or by opening the path. The input files
 * are checked before the kind of the path, so a link to an input is refused as an input.
 */
#include "gallery/report_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/write_all.h"

namespace orvx::gallery {

namespace {

// Character devices and FIFOs are the only kinds written in place.
bool IsStream(mode_t mode) {
    return S_ISCHR(mode) || S_ISFIFO(mode);
}

// exists is set only for the refusal of a regular file that the policy keeps.
ReportOutput Refuse(std::string error, bool exists = false) {
    ReportOutput output;
    output.exists = exists;
    output.error = std::move(error);
    return output;
}

ReportOutput Accept(ReportOutput::Kind kind) {
    ReportOutput output;
    output.kind = kind;
    return output;
}

// Matches by device and inode, so a hard link or another name of an input counts. An input that
// cannot be stat'd never matches.
bool IsOneOf(const struct stat& target, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        struct stat info {};
        if (stat(input.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino)
            return true;
    }
    return false;
}

}  // namespace

ReportOutput CheckReportOutput(const std::string& outPath, const std::vector<std::string>& inputs,
                               OutputPolicy policy) {
    struct stat link {};
    // lstat succeeds on a dangling link too, so ENOENT means nothing is at the name. Any other
    // error, such as a folder in the path that cannot be searched, is refused.
    if (lstat(outPath.c_str(), &link) != 0) {
        if (errno == ENOENT)
            return Accept(ReportOutput::Kind::File);
        return Refuse("cannot write " + outPath + ": " + std::strerror(errno));
    }
    struct stat target {};
    // stat follows links, so reachable is false for a dangling link, which then ends in the
    // symbolic-link refusal.
    const bool reachable = stat(outPath.c_str(), &target) == 0;
    if (reachable && IsOneOf(target, inputs))
        return Refuse("will not write the report over " + outPath +
                      ": it is one of the report's own files");
    if (S_ISLNK(link.st_mode)) {
        if (reachable && IsStream(target.st_mode))
            return Accept(ReportOutput::Kind::Device);
        if (reachable) {
            // With "> out.pdf", /dev/stdout leads to the regular file that descriptor 1 has open.
            // Equal device and inode pick that descriptor.
            for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
                struct stat stream {};
                if (fstat(descriptor, &stream) == 0 && stream.st_dev == target.st_dev &&
                    stream.st_ino == target.st_ino) {
                    ReportOutput output = Accept(ReportOutput::Kind::Device);
                    output.descriptor = descriptor;
                    return output;
                }
            }
        }
        return Refuse("will not replace " + outPath + ": it is a symbolic link");
    }
    // A stream reached without a link is opened by path (descriptor stays -1).
    if (IsStream(link.st_mode))
        return Accept(ReportOutput::Kind::Device);
    if (S_ISDIR(link.st_mode))
        return Refuse("cannot write " + outPath + ": " + std::strerror(EISDIR));
    if (!S_ISREG(link.st_mode))
        return Refuse("will not replace " + outPath + ": it is not a regular file");
    // Under KeepExisting, exists lets the caller ask and retry with ReplaceExisting.
    if (policy != OutputPolicy::ReplaceExisting)
        return Refuse(outPath + " already exists", true);
    return Accept(ReportOutput::Kind::File);
}

bool WriteReportOutput(const std::string& outPath, const ReportOutput& output,
                       std::string_view bytes, std::string* error, const FileWriteCalls& calls) {
    if (output.kind == ReportOutput::Kind::File)
        return ReplaceFileContents(outPath, bytes, error, calls);
    // A Refused output copies its error. error is written without a null check on this and the
    // following paths, so callers pass one.
    if (output.kind != ReportOutput::Kind::Device) {
        *error = output.error;
        return false;
    }
    if (output.descriptor >= 0) {
        // Where the shell put it: its position and append mode are the user's.
        if (!WriteAll(output.descriptor, bytes.data(), bytes.size(), calls.write)) {
            *error = "cannot write " + outPath + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // No O_CREAT: a device that went away in the meantime is not replaced by a new file.
    const int fd = open(outPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !WriteAll(fd, bytes.data(), bytes.size(), calls.write)) {
        // errno is saved before close can overwrite it.
        const int cause = errno;
        if (fd >= 0)
            close(fd);
        *error = "cannot write " + outPath + ": " + std::strerror(cause);
        return false;
    }
    // A failing close is reported like a failing write.
    if (close(fd) != 0) {
        *error = "cannot write " + outPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace orvx::gallery
