// Finds recordings left unfinalised by a crash or a power loss and repairs them. Runs once at
// start on its own thread, so the window never waits for it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orvx {

struct RepairedRecording {
    std::string path;
    bool ok = false;
    std::string error;  // why the repair failed; empty when ok
    uint32_t framesRecovered = 0;
};

// Scans folder (not its subfolders) for ".avi" files that are not finalised and repairs each
// in place at once. A file that a writer holds (a recording being made by this or any other
// process, see AviWriter) is left alone, however long its camera has been quiet; an empty
// file is skipped (nothing to recover). Returns one entry per file it tried to repair; a
// missing folder gives an empty list. Any thread.
std::vector<RepairedRecording> RepairUnfinishedRecordings(const std::filesystem::path& folder);

// Runs RepairUnfinishedRecordings on a worker thread ("orvx-repair"); each repair is written
// to standard error as one line and passed to onDone on the worker thread when given. The
// destructor waits for the scan (a repair is never abandoned half way).
class RecordingRepairScan {
public:
    using Done = std::function<void(const std::vector<RepairedRecording>&)>;
    explicit RecordingRepairScan(std::filesystem::path folder, Done onDone = {});
    ~RecordingRepairScan();
    RecordingRepairScan(const RecordingRepairScan&) = delete;
    RecordingRepairScan& operator=(const RecordingRepairScan&) = delete;

    // Waits until the scan has ended, as the destructor does; for a program that ends without
    // unwinding (exit). Any thread but the scan's own.
    void Wait();

private:
    std::thread thread_;
};

}  // namespace orvx
