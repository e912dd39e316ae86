// The stream side of CHttpMjpegData: workers, hand-off, recording and snapshot steps.
// The control requests are in camera_commands.cpp.
#include "wifi/http_mjpeg_data.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/unique_file.h"
#include "base/write_all.h"
#include "media/jpeg_transform.h"
#include "media/recording.h"
#include "wifi/camera_replies.h"
#include "wifi/jpeg_cutter.h"

namespace orvx {

// --- Shared state ----------------------------------------------------------------------------

// Everything a worker touches. Held by the receiver and by every worker, so a worker that is
// still winding down after Stop (or after the receiver is gone) never touches freed memory.
struct CHttpMjpegData::Shared {
    mutable std::mutex stateMutex;  // guards baseUrl, current, every worker's activeTicket
    std::string baseUrl;
    std::shared_ptr<Worker> current;  // the worker whose frames count; null when stopped

    // Held for one whole hand-off (sink, recording step, snapshot step) and by Stop, so that
    // once Stop returns no step of a stopped worker runs.
    std::mutex handOffMutex;

    // The sink is swapped under its own lock and called from a copy, so SetFrameSink never
    // waits for a hand-off (which may itself wait for the thread calling SetFrameSink).
    std::mutex sinkMutex;
    std::shared_ptr<const FrameSink> sink;  // guarded by sinkMutex

    std::mutex snapshotMutex;  // guards snapshotPath, lastSnapshot; held while writing the file
    std::string snapshotPath;  // narrow (UTF-8) path of the pending snapshot
    std::atomic<bool> snapshotPending{false};
    SnapshotResult lastSnapshot;

    Outcome lastStreamFailure;  // guarded by stateMutex

    Recording recording;  // locks itself: no frame is written while it is being closed
    // How recorded and snapshot pictures are turned; the sink gets the camera's own bytes.
    std::atomic<PictureTurn> turn{PictureTurn::None};
    bool turnFailureSaid = false;  // guarded by handOffMutex; said once per client

    std::atomic<uint64_t> framesHandedOff{0};
    std::atomic<uint64_t> bytesDropped{0};

    int liveWorkers = 0;  // guarded by stateMutex; counts stopped workers still winding down
    std::condition_variable workersEnded;

    // Worker threads by worker. A thread whose worker has ended is joined at the next Restart or
    // WaitForWorkersToEnd (its exit, including the libraries' per-thread clean-up, is then
    // complete); the destructor detaches what still runs. Never joined from the worker itself.
    std::mutex threadsMutex;
    std::vector<std::pair<std::shared_ptr<Worker>, std::thread>> threads;  // guarded by it
};

// One stream transfer.
struct CHttpMjpegData::Worker {
    std::atomic<bool> stopRequested{false};  // seen by libcurl's write and progress callbacks
    std::atomic<bool> transferRunning{false};
    std::atomic<bool> ended{false};  // RunStream has returned
    std::atomic<std::thread::id> threadId{};
    std::shared_ptr<HandOffTicket> activeTicket;  // guarded by Shared::stateMutex
    JpegCutter cutter;                            // the worker's own

    // For the stream's summary line; touched only by the worker's thread.
    uint64_t bytesReceived = 0;
    uint64_t framesReceived = 0;
    uint64_t framesRecorded = 0;
    uint64_t framesNotRecorded = 0;  // handed off while recording, refused by the recorder
};

namespace {

// Several pictures per read: fewer system calls and callbacks, and most pictures then lie whole
// in one block, which the cutter hands off without copying.
constexpr size_t kStreamReceiveBufferBytes = 256 * 1024;

// The worker running on this thread, for BeginHandOff.
thread_local CHttpMjpegData::Worker* tCurrentWorker = nullptr;

struct StreamContext {
    CHttpMjpegData::Shared* shared;
    CHttpMjpegData::Worker* worker;
};

// Writes the picture to a new file at path (or "<stem>_2<ext>", ...). A file that could not be
// written whole is removed again: half a picture is no snapshot.
SnapshotResult WriteSnapshotFile(const std::string& path, const uint8_t* data, size_t length) {
    SnapshotResult result;
    UniqueFile file = CreateUniqueFile(path);
    if (file.failure) {
        result.failure = std::move(file.failure);
        return result;
    }
    result.path = AnsiToWide(file.path);
    const bool written = WriteAll(file.fd, data, length);
    int error = errno;
    if (::close(file.fd) != 0 && written)
        error = errno;
    else if (written)
        return result;
    result.failure = ErrnoFailure("write", file.path, error);
    ::unlink(file.path.c_str());
    return result;
}

}  // namespace

// --- Construction ----------------------------------------------------------------------------

CHttpMjpegData::CHttpMjpegData() : CHttpMjpegData(DefaultCameraUrl()) {}

CHttpMjpegData::CHttpMjpegData(std::string baseUrl) : shared_(std::make_shared<Shared>()) {
    shared_->baseUrl = std::move(baseUrl);
}

CHttpMjpegData::~CHttpMjpegData() {
    Stop();
    shared_->recording.Stop();
    std::lock_guard lock(shared_->threadsMutex);
    for (auto& [worker, thread] : shared_->threads) {
        if (worker->ended.load() && thread.get_id() != std::this_thread::get_id()) {
            thread.join();
        } else {
            thread.detach();  // still leaving the network; it holds what it needs
        }
    }
    shared_->threads.clear();
}

namespace {

// Joins the threads whose workers have ended; such a thread is past its body and exits at once.
// Never the calling thread.
void JoinEndedThreads(
    std::vector<std::pair<std::shared_ptr<CHttpMjpegData::Worker>, std::thread>>& threads) {
    for (auto entry = threads.begin(); entry != threads.end();) {
        if (entry->first->ended.load() && entry->second.get_id() != std::this_thread::get_id()) {
            entry->second.join();
            entry = threads.erase(entry);
        } else {
            ++entry;
        }
    }
}

}  // namespace

void CHttpMjpegData::SetBaseUrl(std::string baseUrl) {
    std::lock_guard lock(shared_->stateMutex);
    shared_->baseUrl = std::move(baseUrl);
}

std::string CHttpMjpegData::BaseUrl() const {
    std::lock_guard lock(shared_->stateMutex);
    return shared_->baseUrl;
}

void CHttpMjpegData::SetFrameSink(FrameSink sink) {
    auto replacement = sink ? std::make_shared<const FrameSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(shared_->sinkMutex);
    shared_->sink = std::move(replacement);
}

// --- Workers ---------------------------------------------------------------------------------

void CHttpMjpegData::Start() {
    {
        std::lock_guard lock(shared_->stateMutex);
        if (shared_->current)
            return;
    }
    Restart();
}

void CHttpMjpegData::Stop() {
    std::unique_lock lock(shared_->stateMutex);
    StopLocked(lock);
}

void CHttpMjpegData::StopLocked(std::unique_lock<std::mutex>& lock) {
    std::shared_ptr<Worker> stopped = std::move(shared_->current);
    if (!stopped)
        return;
    stopped->stopRequested.store(true, std::memory_order_release);
    if (stopped->activeTicket)
        stopped->activeTicket->Cancel();
    lock.unlock();
    if (stopped->threadId.load() == std::this_thread::get_id()) {
        // Called from inside the sink: the worker checks its flag when the sink returns.
        return;
    }
    // Wait for a hand-off in progress; a later one sees stopRequested and does nothing.
    std::lock_guard handOff(shared_->handOffMutex);
}

std::shared_ptr<CHttpMjpegData::Worker> CHttpMjpegData::NewWorkerLocked() {
    auto worker = std::make_shared<Worker>();
    worker->transferRunning.store(true);
    shared_->current = worker;
    shared_->lastStreamFailure.reset();
    ++shared_->liveWorkers;
    return worker;
}

void CHttpMjpegData::Restart() {
    Stop();
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard lock(shared_->stateMutex);
        if (shared_->current)
            return;  // another thread restarted meanwhile
        worker = NewWorkerLocked();
    }
    std::shared_ptr<Shared> shared = shared_;
    std::thread thread =
        ThreadEntry("orvx-wifi-strm", [shared, worker] { RunStream(shared, worker); });
    const bool started = thread.joinable();
    if (started) {
        std::lock_guard lock(shared_->threadsMutex);
        JoinEndedThreads(shared_->threads);
        shared_->threads.emplace_back(worker, std::move(thread));
    }
    if (!started) {
        std::lock_guard lock(shared_->stateMutex);
        worker->transferRunning.store(false);
        if (shared_->current == worker)
            shared_->current.reset();
        --shared_->liveWorkers;
        shared_->workersEnded.notify_all();
    }
}

void CHttpMjpegData::Run() {
    Stop();
    std::shared_ptr<Worker> worker;
    {
        std::lock_guard lock(shared_->stateMutex);
        worker = NewWorkerLocked();
    }
    RunStream(shared_, worker);
}

bool CHttpMjpegData::IsStreaming() const {
    std::lock_guard lock(shared_->stateMutex);
    return shared_->current && shared_->current->transferRunning.load();
}

bool CHttpMjpegData::WaitForWorkersToEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->stateMutex);
    if (!shared_->workersEnded.wait_for(lock, limit,
                                        [this] { return shared_->liveWorkers == 0; })) {
        return false;
    }
    lock.unlock();
    std::lock_guard threadsLock(shared_->threadsMutex);
    JoinEndedThreads(shared_->threads);
    return true;
}

uint64_t CHttpMjpegData::FramesHandedOff() const {
    return shared_->framesHandedOff.load();
}
uint64_t CHttpMjpegData::BytesDropped() const {
    return shared_->bytesDropped.load();
}

// --- The stream ------------------------------------------------------------------------------

namespace {

// One frame through the three hand-off steps. false when the worker was stopped.
bool HandOff(CHttpMjpegData::Shared& shared, CHttpMjpegData::Worker& worker, const uint8_t* data,
             size_t length) {
    std::lock_guard handOff(shared.handOffMutex);
    if (worker.stopRequested.load(std::memory_order_acquire))
        return false;
    std::shared_ptr<const CHttpMjpegData::FrameSink> sink;
    {
        std::lock_guard lock(shared.sinkMutex);
        sink = shared.sink;
    }
    if (sink)
        (*sink)(data, length);
    // Stop from inside the sink returned at once: no further step may run for this frame.
    if (worker.stopRequested.load(std::memory_order_acquire))
        return false;
    ++worker.framesReceived;
    // Turned once for the recording and the snapshot together, and only when either wants it.
    const PictureTurn turn = shared.turn.load();
    TurnedJpeg turned;
    if (turn != PictureTurn::None &&
        (shared.recording.IsRecording() || shared.snapshotPending.load())) {
        turned = TurnJpeg(data, length, turn);
        if (!turned.failure) {
            data = turned.bytes.data();
            length = turned.bytes.size();
        } else if (!std::exchange(shared.turnFailureSaid, true)) {
            // Kept as the camera sent it: the recording follows each picture's frame header.
            std::fprintf(stderr, "orvx: %s; the picture is kept as it came\n",
                         turned.failure->Message().c_str());
        }
    }
    // The recorder checks every write: a failed one ends the recording there and keeps the
    // cause (RecordingState), and every later frame is refused.
    const bool recording = shared.recording.IsRecording();
    if (shared.recording.WriteFrame(data, length)) {
        ++worker.framesRecorded;
    } else if (recording) {
        ++worker.framesNotRecorded;
    }
    if (shared.snapshotPending.load()) {
        std::lock_guard snapshot(shared.snapshotMutex);
        if (shared.snapshotPending.load()) {
            const uint64_t sequence = shared.lastSnapshot.sequence + 1;
            shared.lastSnapshot = WriteSnapshotFile(shared.snapshotPath, data, length);
            shared.lastSnapshot.sequence = sequence;
            shared.snapshotPending.store(false);
        }
    }
    shared.framesHandedOff.fetch_add(1);
    return true;
}

void PrintStreamSummary(const std::string& url, const CHttpMjpegData::Worker& worker,
                        std::chrono::steady_clock::duration took, const Outcome& failure) {
    const uint64_t dropped = worker.cutter.DroppedPictures() + worker.framesNotRecorded;
    std::fprintf(stderr,
                 "%s: stream %s ended: %" PRIu64 " frames received, %" PRIu64 " written, %" PRIu64
                 " dropped, %" PRIu64 " bytes, %.2f s%s%s\n",
                 program_invocation_short_name, url.c_str(), worker.framesReceived,
                 worker.framesRecorded, dropped, worker.bytesReceived,
                 std::chrono::duration<double>(took).count(), failure ? "; " : "",
                 failure ? failure->LogLine().c_str() : "");
}

size_t OnStreamData(char* data, size_t size, size_t count, void* sink) {
    auto* context = static_cast<StreamContext*>(sink);
    CHttpMjpegData::Worker& worker = *context->worker;
    if (worker.stopRequested.load(std::memory_order_acquire))
        return 0;  // ends the transfer
    const size_t length = size * count;
    worker.bytesReceived += length;
    try {
        const uint64_t droppedBefore = worker.cutter.DroppedBytes();
        const bool goOn = worker.cutter.Feed(reinterpret_cast<const uint8_t*>(data), length,
                                             [context](const uint8_t* frame, size_t frameLength) {
                                                 return HandOff(*context->shared, *context->worker,
                                                                frame, frameLength);
                                             });
        context->shared->bytesDropped.fetch_add(worker.cutter.DroppedBytes() - droppedBefore);
        return goOn ? length : 0;
    } catch (...) {
        return 0;  // nothing may cross libcurl
    }
}

}  // namespace

void CHttpMjpegData::RunStream(const std::shared_ptr<Shared>& shared,
                               const std::shared_ptr<Worker>& worker) {
    worker->threadId.store(std::this_thread::get_id());
    tCurrentWorker = worker.get();
    worker->cutter.Reset();
    std::string url;
    {
        std::lock_guard lock(shared->stateMutex);
        url = shared->baseUrl + kStreamQuery;
    }
    StreamContext context{shared.get(), worker.get()};
    const auto startedAt = std::chrono::steady_clock::now();
    Outcome failure = PerformCameraRequest(AnsiToWide(url), u"", u"get", &OnStreamData, &context,
                                           -1, &worker->stopRequested, kStreamReceiveBufferBytes);
    tCurrentWorker = nullptr;
    worker->transferRunning.store(false);
    const bool stopped = worker->stopRequested.load();
    if (stopped)
        failure.reset();  // stopping is not an error
    PrintStreamSummary(url, *worker, std::chrono::steady_clock::now() - startedAt, failure);
    std::lock_guard lock(shared->stateMutex);
    if (!stopped)
        shared->lastStreamFailure = std::move(failure);
    if (shared->current == worker)
        shared->current.reset();
    worker->ended.store(true);
    --shared->liveWorkers;
    shared->workersEnded.notify_all();
}

// --- Hand-off to another thread --------------------------------------------------------------

std::shared_ptr<HandOffTicket> CHttpMjpegData::BeginHandOff() {
    auto ticket = std::make_shared<HandOffTicket>();
    Worker* worker = tCurrentWorker;
    std::lock_guard lock(shared_->stateMutex);
    if (worker == nullptr || worker->stopRequested.load()) {
        ticket->Cancel();
    } else {
        worker->activeTicket = ticket;
    }
    return ticket;
}

bool CHttpMjpegData::AwaitHandOff(const std::shared_ptr<HandOffTicket>& ticket) {
    if (!ticket)
        return false;
    const bool completed = ticket->Wait();
    Worker* worker = tCurrentWorker;
    if (worker != nullptr) {
        std::lock_guard lock(shared_->stateMutex);
        if (worker->activeTicket == ticket)
            worker->activeTicket.reset();
    }
    return completed;
}

// --- Recording and snapshot ------------------------------------------------------------------

Outcome CHttpMjpegData::BeginRecording(const std::u16string& path) {
    // Recording::Begin finalises a running file first, under the recording's own lock. The
    // camera's reported size stands in the header only until the first picture gives its own,
    // and the rate it reports for that size only until one is measured.
    int32_t width = m_width.load();
    int32_t height = m_height.load();
    double cameraFps = 0.0;
    for (const auto& [label, format] : Resolutions()) {
        if (format.width == width && format.height == height && format.fps > 0) {
            cameraFps = format.fps;
            break;
        }
    }
    if (SwapsSides(shared_->turn.load()))
        std::swap(width, height);
    return shared_->recording.Begin(path, width, height, cameraFps);
}

void CHttpMjpegData::SetOrientation(Orientation orientation) {
    shared_->turn.store(TurnOf(orientation));
}

PictureTurn CHttpMjpegData::Turn() const {
    return shared_->turn.load();
}

int CHttpMjpegData::StartRecording(const std::u16string& path) {
    return BeginRecording(path) ? -1 : 0;
}

RecordingStatus CHttpMjpegData::RecordingState() const {
    return shared_->recording.Status();
}

int CHttpMjpegData::StopRecording() {
    shared_->recording.Stop();
    return 0;
}

bool CHttpMjpegData::IsRecording() const {
    return shared_->recording.IsRecording();
}

std::u16string CHttpMjpegData::RecordingFile() const {
    return shared_->recording.Path();
}

int CHttpMjpegData::RequestSnapshot(const std::u16string& path) {
    std::lock_guard snapshot(shared_->snapshotMutex);
    shared_->snapshotPath = WideToAnsi(path);
    shared_->snapshotPending.store(true);
    return 0;
}

bool CHttpMjpegData::IsSnapshotPending() const {
    return shared_->snapshotPending.load();
}

SnapshotResult CHttpMjpegData::LastSnapshot() const {
    std::lock_guard snapshot(shared_->snapshotMutex);
    return shared_->lastSnapshot;
}

Outcome CHttpMjpegData::LastStreamFailure() const {
    std::lock_guard lock(shared_->stateMutex);
    return shared_->lastStreamFailure;
}

}  // namespace orvx
