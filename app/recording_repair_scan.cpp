/*
 * Lists a folder's non-empty .avi files, checks them in path order, and repairs each one that is
 * neither finalised and consistent nor held by a writer. The worker thread prints every result on
 * standard error and then hands the list to onDone. The destructor calls Wait, so the object
 * outlives its scan.
 */
#include "recording_repair_scan.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "base/named_thread.h"
#include "media/avi_repair.h"

namespace orvx {

namespace fs = std::filesystem;

namespace {

// The extension is compared in lower case, so ".AVI" matches too; the unsigned char cast keeps
// tolower defined for high bytes.
bool HasAviExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".avi";
}

}  // namespace

std::vector<RepairedRecording> RepairUnfinishedRecordings(const fs::path& folder) {
    std::vector<RepairedRecording> results;
    std::error_code error;
    // The error_code form turns a folder that cannot be opened into an empty result instead of an
    // exception.
    fs::directory_iterator entries(folder, error);
    if (error) {
        return results;
    }
    std::vector<fs::path> candidates;
    for (const fs::directory_entry& entry : entries) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || !HasAviExtension(entry.path())) {
            continue;
        }
        // Empty: nothing to recover, or a recording created this instant, before its writer
        // took hold of it.
        const uintmax_t bytes = entry.file_size(entryError);
        if (entryError || bytes == 0) {
            continue;
        }
        candidates.push_back(entry.path());
    }
    // Sorting gives a repeatable repair order and result list.
    std::sort(candidates.begin(), candidates.end());
    for (const fs::path& path : candidates) {
        const AviCheck check = CheckAvi(path.string());
        // A finalised file that fails the consistency check is repaired too; a file being written
        // never is.
        if ((check.finalised && check.consistent) || check.beingWritten) {
            continue;
        }
        const AviRepair repair = RepairAvi(path.string());
        // The second check runs only after a failed repair, to tell a lost race from a real
        // failure; only real failures are reported.
        if (!repair.ok && CheckAvi(path.string()).beingWritten) {
            continue;  // a writer took it between the check and the repair
        }
        results.push_back({path.string(), repair.ok, repair.error, repair.framesRecovered});
    }
    return results;
}

RecordingRepairScan::RecordingRepairScan(fs::path folder, Done onDone) {
    thread_ =
        StartNamedThread("orvx-repair", [folder = std::move(folder), onDone = std::move(onDone)] {
            // Catching everything, onDone's exceptions included, keeps an exception from leaving
            // the thread function and terminating the program.
            try {
                const std::vector<RepairedRecording> results = RepairUnfinishedRecordings(folder);
                for (const RepairedRecording& result : results) {
                    if (result.ok) {
                        std::fprintf(stderr, "orvx: repaired unfinished recording %s (%u frames)\n",
                                     result.path.c_str(), result.framesRecovered);
                    } else {
                        std::fprintf(stderr, "orvx: cannot repair recording %s: %s\n",
                                     result.path.c_str(), result.error.c_str());
                    }
                }
                if (onDone) {
                    onDone(results);
                }
            } catch (...) {
                // A scan that fails leaves the files as they were; the next start tries again.
            }
        });
}

RecordingRepairScan::~RecordingRepairScan() {
    Wait();
}

void RecordingRepairScan::Wait() {
    // A thread cannot join itself, so Wait called from onDone returns without joining.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        thread_.join();
    }
}

}  // namespace orvx
