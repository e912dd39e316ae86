// Finds recordings left unfinalised by a crash or a power loss and repairs them. Runs once at
// start on its own thread, so the window never waits for it.
#pragma once

#include <chrono>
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
// in place. Files modified at or after notBefore are skipped: they may be recordings that
// this process or another running instance is writing right now. Returns one entry per file
// it tried to repair; a missing folder gives an empty list. Any thread.
std::vector<RepairedRecording> RepairUnfinishedRecordings(
    const std::filesystem::path& folder, std::filesystem::file_time_type notBefore);

// Runs RepairUnfinishedRecordings on a worker thread ("orvx-repair"); each repair is written
// to standard error as one line and passed to onDone on the worker thread when given. The
// destructor waits for the scan (a repair is never abandoned half way).
class RecordingRepairScan {
public:
    using Done = std::function<void(const std::vector<RepairedRecording>&)>;
    RecordingRepairScan(std::filesystem::path folder, std::filesystem::file_time_type notBefore,
                        Done onDone = {});
    ~RecordingRepairScan();
    RecordingRepairScan(const RecordingRepairScan&) = delete;
    RecordingRepairScan& operator=(const RecordingRepairScan&) = delete;

    // Waits until the scan has ended, as the destructor does; for a program that ends without
    // unwinding (exit). Any thread but the scan's own.
    void Wait();

private:
    std::thread thread_;
};

// How long before the process start a file must have been last written to count as left
// over: a running recording is written several times a second.
inline constexpr std::chrono::seconds kLeftOverQuietTime{5};

}  // namespace orvx
