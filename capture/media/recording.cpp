#include "capture/media/recording.h"

#include <sys/stat.h>

#include <chrono>
#include <limits>

#include "capture/media/capture_names.h"
#include "capture/media/text.h"

namespace orvx {

namespace {

constexpr double kRecordingFps = 16.0;
constexpr const char* kRecordingCompressor = "MJPG";
// Enough to step past the names of files started within the same few milliseconds.
constexpr int kMaxNameAttempts = 1000;

bool FileExists(const std::u16string& path) {
    struct stat info {};
    return ::stat(WideToAnsi(path).c_str(), &info) == 0;
}

// The folder RecordingPath was given for path: everything before the last '/'.
std::u16string FolderOf(const std::u16string& path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? u"." : path.substr(0, slash);
}

}  // namespace

Recording::Recording() = default;

Recording::~Recording() {
    Stop();
}

bool Recording::Start(const std::u16string& path, int32_t width, int32_t height) {
    std::lock_guard guard(lock_);
    if (writer_) {
        AviWriter::Close(std::move(writer_));
        path_.clear();
    }
    width_ = width;
    height_ = height;
    return OpenFileLocked(path);
}

bool Recording::OpenFileLocked(const std::u16string& path) {
    std::unique_ptr<AviWriter> writer = AviWriter::Open(WideToAnsi(path));
    if (!writer)
        return false;
    writer->SetSizeLimitForTesting(sizeLimit_);
    // A failed provisional header is not fatal: Close writes the final one anyway.
    writer->SetVideo(width_, height_, kRecordingFps, kRecordingCompressor);
    writer_ = std::move(writer);
    path_ = path;
    return true;
}

bool Recording::RollOverLocked() {
    const std::u16string folder = FolderOf(path_);
    AviWriter::Close(std::move(writer_));
    const std::u16string finished = path_;
    path_.clear();

    // Two files may fill up within one millisecond (tiny limits in tests, tiny frames): take
    // the next free millisecond instead of writing over the file just finished.
    auto instant = std::chrono::system_clock::now();
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::u16string next = RecordingPath(folder, LocalTimeAt(instant));
        if (next != finished && !FileExists(next))
            return OpenFileLocked(next);
        instant += std::chrono::milliseconds(1);
    }
    return false;
}

bool Recording::WriteFrame(const uint8_t* data, size_t length) {
    std::lock_guard guard(lock_);
    if (!writer_ || length > std::numeric_limits<uint32_t>::max())
        return false;
    const auto frameBytes = static_cast<uint32_t>(length);
    if (!writer_->HasRoomFor(frameBytes)) {
        // A frame that would not fit even into an empty file must not start a file per frame.
        if (writer_->FrameCount() == 0)
            return false;
        if (!RollOverLocked())
            return false;
        if (!writer_->HasRoomFor(frameBytes))
            return false;
    }
    return writer_->WriteFrame(data, frameBytes) == 0;
}

void Recording::Stop() {
    std::lock_guard guard(lock_);
    if (!writer_)
        return;
    AviWriter::Close(std::move(writer_));
    path_.clear();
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
    return writer_ ? writer_->FrameCount() : 0;
}

void Recording::SetSizeLimitForTesting(uint32_t limit) {
    std::lock_guard guard(lock_);
    sizeLimit_ = limit == 0 ? kAviSizeLimit : limit;
    if (writer_)
        writer_->SetSizeLimitForTesting(sizeLimit_);
}

}  // namespace orvx
