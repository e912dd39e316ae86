#include "media/recording.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text.h"
#include "media/capture_names.h"
#include "media/jpeg_markers.h"

namespace orvx {

namespace {

// What the provisional header declares, and the final header of a file of fewer than two
// frames: no rate can be measured before the file is finished.
constexpr double kProvisionalFps = 16.0;
constexpr const char* kRecordingCompressor = "MJPG";
constexpr auto kRemovalCheckInterval = std::chrono::milliseconds(250);

// The folder RecordingPath was given for path: everything before the last '/'.
std::u16string FolderOf(const std::u16string& path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? u"." : path.substr(0, slash);
}

// The rate over a file's frames: frame intervals over the time from its first to its last
// frame; 0 when it cannot be measured yet.
double MeasuredFps(uint32_t frames, double seconds) {
    if (frames < 2 || !(seconds > 0.0))
        return 0.0;
    return double(frames - 1) / seconds;
}

double Seconds(Recording::Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

// How often the provisional header's rate is brought up to date: a file cut short declares
// the rate measured at most this long before the cut.
constexpr auto kRateUpdateInterval = std::chrono::seconds(1);
// A pause of the camera: no frame for this long, and for this many usual frame intervals.
// Shorter hitches (a busy machine, a WiFi retry) are not pauses.
constexpr double kShortestPauseSeconds = 1.0;
constexpr double kPauseInFrameIntervals = 4.0;
// The longest pause kept in the file's time (ten minutes): each repeated frame costs 24 bytes
// (its chunk header and index entry), so a camera paused for hours must not fill the disk;
// a longer pause plays as ten minutes.
constexpr double kLongestPauseKeptSeconds = 600.0;
// And at most this many repeats for one pause (ten minutes at 240 fps), whatever rate a burst
// of frames seemed to come at.
constexpr double kMostRepeatsPerPause = 600.0 * 240.0;

}  // namespace

Recording::Recording() = default;

Recording::~Recording() {
    Stop();
}

Recording::Clock::time_point Recording::NowLocked() const {
    return clock_ ? clock_() : Clock::now();
}

Outcome Recording::Begin(const std::u16string& path, int32_t width, int32_t height,
                         double cameraFps) {
    std::lock_guard guard(lock_);
    if (writer_)
        EndLocked(std::nullopt);
    status_ = RecordingStatus{};
    framesReceived_ = 0;
    bytesWritten_ = 0;
    measuredFps_ = 0.0;
    cameraFps_ = std::isfinite(cameraFps) && cameraFps > 0.0 ? cameraFps : 0.0;
    beganAt_ = NowLocked();
    width_ = width > 0 ? width : 0;
    height_ = height > 0 ? height : 0;
    Outcome failure = OpenFileLocked(path);
    if (failure)
        status_.failure = failure;
    return failure;
}

bool Recording::Start(const std::u16string& path, int32_t width, int32_t height) {
    return !Begin(path, width, height).has_value();
}

Outcome Recording::OpenFileLocked(const std::u16string& wantedPath) {
    std::string created;
    Outcome failure;
    std::unique_ptr<AviWriter> writer =
        AviWriter::CreateNew(WideToAnsi(wantedPath), &created, &failure);
    if (!writer)
        return failure;
    writer->SetSizeLimitForTesting(sizeLimit_);
    if (writer->SetVideo(width_, height_, ProvisionalFpsLocked(), kRecordingCompressor) != 0) {
        const Failure cause = ErrnoFailure("write the header of", created, writer->LastError());
        writer.reset();
        ::unlink(created.c_str());  // ours, and holding nothing
        return cause;
    }
    writer_ = std::move(writer);
    declaredFps_ = ProvisionalFpsLocked();
    path_ = AnsiToWide(created);
    status_.files.push_back(path_);
    status_.running = true;
    return std::nullopt;
}

double Recording::ProvisionalFpsLocked() const {
    if (measuredFps_ > 0.0)
        return measuredFps_;
    return cameraFps_ > 0.0 ? cameraFps_ : kProvisionalFps;
}

double Recording::FileFpsLocked() const {
    const double fps = MeasuredFps(writer_->FrameCount(),
                                   Seconds(lastFrameAt_ - firstFrameAt_) - pauseSecondsNotKept_);
    return fps > 0.0 ? fps : ProvisionalFpsLocked();
}

// A pause of the camera is kept in the file's time: the last frame is repeated for it at the
// rate measured so far, so that what follows plays when it was taken, not early.
void Recording::KeepPauseLocked(Clock::time_point now) {
    if (writer_->FrameCount() == 0)
        return;
    const double fps = FileFpsLocked();
    const double pause = Seconds(now - lastFrameAt_);
    if (pause < std::max(kShortestPauseSeconds, kPauseInFrameIntervals / fps))
        return;
    const double repeats =
        std::min(std::floor(std::min(pause, kLongestPauseKeptSeconds) * fps + 0.5) - 1.0,
                 kMostRepeatsPerPause);
    if (repeats < 1.0)
        return;
    // Without room (the size limit, a full disk) the pause is not kept; the frame itself
    // decides what happens next. The time the file does not give the pause is left out of
    // the rate measured over the file.
    const bool kept = writer_->RepeatLastFrame(static_cast<uint32_t>(repeats)) == 0;
    pauseSecondsNotKept_ += pause - (kept ? repeats + 1.0 : 1.0) / fps;
}

// A file cut short keeps its provisional header: it declares the rate measured so far, so a
// repaired file plays at the speed it was taken.
void Recording::UpdateProvisionalRateLocked(Clock::time_point now) {
    if (writer_->FrameCount() < 2 || now - rateUpdatedAt_ < kRateUpdateInterval)
        return;
    rateUpdatedAt_ = now;
    measuredFps_ = FileFpsLocked();
    if (std::fabs(measuredFps_ - declaredFps_) <= declaredFps_ * 1e-4)
        return;
    if (writer_->SetVideo(width_, height_, measuredFps_, kRecordingCompressor) == 0)
        declaredFps_ = measuredFps_;
}

void Recording::FinishFileLocked() {
    if (writer_->FrameCount() >= 2)
        measuredFps_ = FileFpsLocked();
    writer_->SetFinalFrameRate(FileFpsLocked());
    int error = 0;
    if (AviWriter::Close(std::move(writer_), &error) != 0 && !status_.failure) {
        status_.failure = ErrnoFailure("finish", WideToAnsi(path_), error);
    }
    writer_.reset();
}

bool Recording::StartNextPartLocked() {
    const std::u16string folder = FolderOf(path_);
    FinishFileLocked();
    if (status_.failure) {
        EndLocked(status_.failure);
        return false;
    }
    Outcome failure = OpenFileLocked(RecordingPath(folder, LocalTimeNow()));
    if (failure) {
        path_.clear();
        EndLocked(failure);
        return false;
    }
    return true;
}

// The picture's own size decides the file's: a fresh file takes it into its header, a file
// that holds pictures of another size is finished and the recording goes on in a new part.
bool Recording::AdoptPictureSizeLocked(const uint8_t* data, size_t length) {
    const std::optional<JpegFrameSize> size = ReadJpegFrameSize(data, length);
    if (!size || (size->width == width_ && size->height == height_))
        return true;
    width_ = size->width;
    height_ = size->height;
    if (writer_->FrameCount() > 0)
        return StartNextPartLocked();
    if (writer_->SetVideo(width_, height_, declaredFps_, kRecordingCompressor) != 0) {
        EndLocked(ErrnoFailure("write the header of", WideToAnsi(path_), writer_->LastError()));
        return false;
    }
    return true;
}

bool Recording::WriteFrame(const uint8_t* data, size_t length) {
    std::lock_guard guard(lock_);
    if (!writer_)
        return false;
    ++framesReceived_;
    // Counted as dropped until it is written: a failure on the way ends the recording and
    // prints its summary, which must count this frame as received and not written.
    ++status_.framesDropped;
    if (!WriteFrameLocked(data, length))
        return false;
    --status_.framesDropped;
    ++status_.framesWritten;
    bytesWritten_ += length;
    return true;
}

bool Recording::WriteFrameLocked(const uint8_t* data, size_t length) {
    if (data == nullptr || length > std::numeric_limits<uint32_t>::max())
        return false;
    if (!AdoptPictureSizeLocked(data, length))
        return false;
    const auto frameBytes = static_cast<uint32_t>(length);
    const Clock::time_point now = NowLocked();
    KeepPauseLocked(now);
    if (!writer_->HasRoomFor(frameBytes)) {
        // A frame that would not fit even into an empty file must not start a file per frame.
        if (writer_->FrameCount() == 0 || !StartNextPartLocked() ||
            !writer_->HasRoomFor(frameBytes)) {
            return false;
        }
    }
    if (RemovalDueLocked(now) && writer_->FileRemoved()) {
        Failure removed = ErrnoFailure("write a frame to", WideToAnsi(path_), ENOENT);
        removed.cause = "the file was deleted while recording";
        EndLocked(removed);
        return false;
    }
    if (writer_->WriteFrame(data, frameBytes) != 0) {
        EndLocked(ErrnoFailure("write a frame to", WideToAnsi(path_), writer_->LastError()));
        return false;
    }
    if (writer_->FrameCount() == 1) {
        firstFrameAt_ = now;
        rateUpdatedAt_ = now;
        pauseSecondsNotKept_ = 0.0;
    }
    lastFrameAt_ = now;
    UpdateProvisionalRateLocked(now);
    return true;
}

// Whether to ask the file system if the file is still there: at a file's first frame, then a
// few times a second (asking at every frame costs a system call per frame, and a deleted
// file's frames are lost either way until it is noticed).
bool Recording::RemovalDueLocked(Clock::time_point now) {
    if (writer_->FrameCount() > 0 && now - removalCheckedAt_ < kRemovalCheckInterval)
        return false;
    removalCheckedAt_ = now;
    return true;
}

void Recording::CountDroppedFrame() {
    std::lock_guard guard(lock_);
    if (!writer_)
        return;
    ++framesReceived_;
    ++status_.framesDropped;
}

// Finalises the current file, if any, and prints the recording's summary line.
void Recording::EndLocked(Outcome failure) {
    if (writer_)
        FinishFileLocked();
    if (failure && !status_.failure)
        status_.failure = std::move(failure);
    status_.running = false;
    const double seconds = std::chrono::duration<double>(NowLocked() - beganAt_).count();
    const std::string first = status_.files.empty() ? "" : WideToAnsi(status_.files.front());
    std::fprintf(stderr,
                 "%s: recording %s ended: %" PRIu64 " frames received, %" PRIu64
                 " written, %" PRIu64 " dropped, %" PRIu64 " bytes, %.2f s, %zu file%s%s%s\n",
                 program_invocation_short_name, first.c_str(), framesReceived_,
                 status_.framesWritten, status_.framesDropped, bytesWritten_, seconds,
                 status_.files.size(), status_.files.size() == 1 ? "" : "s",
                 status_.failure ? "; " : "",
                 status_.failure ? status_.failure->Message().c_str() : "");
    path_.clear();
}

void Recording::Stop() {
    std::lock_guard guard(lock_);
    if (!writer_)
        return;
    EndLocked(std::nullopt);
}

RecordingStatus Recording::Status() const {
    std::lock_guard guard(lock_);
    return status_;
}

bool Recording::IsRecording() const {
    std::lock_guard guard(lock_);
    return writer_ != nullptr;
}

std::u16string Recording::Path() const {
    std::lock_guard guard(lock_);
    return path_;
}

uint32_t Recording::FramesWritten() const {
    std::lock_guard guard(lock_);
    return writer_ ? writer_->PictureCount() : 0;
}

void Recording::SetSizeLimitForTesting(uint32_t limit) {
    std::lock_guard guard(lock_);
    sizeLimit_ = limit == 0 ? kAviSizeLimit : limit;
    if (writer_)
        writer_->SetSizeLimitForTesting(sizeLimit_);
}

void Recording::SetClockForTesting(std::function<Clock::time_point()> clock) {
    std::lock_guard guard(lock_);
    clock_ = std::move(clock);
}

}  // namespace orvx
