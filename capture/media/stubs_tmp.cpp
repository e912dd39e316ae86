// Temporary: compiling stand-ins until the media core is filled in.
#include "capture/media/avi_repair.h"
#include "capture/media/avi_writer.h"
#include "capture/media/bmp_snapshot.h"
#include "capture/media/capture_names.h"
#include "capture/media/jpeg_encoder.h"
#include "capture/media/recording.h"

#include <cstdlib>

namespace orvx {

// Always yields no writer, so every open fails for the caller.
std::unique_ptr<AviWriter> AviWriter::Open(const std::string&) {
    return nullptr;
}
// Returns -1 for every stream description.
int AviWriter::SetVideo(int32_t, int32_t, double, const char*) {
    return -1;
}
// Returns -1 for every frame; nothing is written.
int AviWriter::WriteFrame(const void*, uint32_t) {
    return -1;
}
// Reports no room for any frame size.
bool AviWriter::HasRoomFor(uint32_t) const {
    return false;
}
// Takes ownership of the writer, which is destroyed when the parameter goes out of scope; always
// returns 0.
int AviWriter::Close(std::unique_ptr<AviWriter>) {
    return 0;
}
// Stores limit as given; 0 is not turned into a default here.
void AviWriter::SetSizeLimitForTesting(uint32_t limit) {
    sizeLimit_ = limit;
}
AviWriter::~AviWriter() = default;
AviWriter::AviWriter(int fd) : fd_(fd) {}

Recording::Recording() = default;
Recording::~Recording() = default;
// Never opens a file and reports false.
bool Recording::Start(const std::u16string&, int32_t, int32_t) {
    return false;
}
bool Recording::WriteFrame(const uint8_t*, size_t) {
    return false;
}
void Recording::Stop() {}
bool Recording::IsRecording() const {
    return false;
}
std::u16string Recording::Path() const {
    return {};
}
uint32_t Recording::FramesWritten() const {
    return 0;
}
void Recording::SetSizeLimitForTesting(uint32_t) {}

// Returns a LocalTime with every field zero.
LocalTime LocalTimeNow() {
    return {};
}
LocalTime LocalTimeAt(std::chrono::system_clock::time_point) {
    return {};
}
// Returns an empty path whatever the folder and time.
std::u16string RecordingPath(const std::u16string&, const LocalTime&) {
    return {};
}
std::u16string BmpSnapshotPath(const std::u16string&, const LocalTime&) {
    return {};
}
std::u16string JpegSnapshotPath(const std::u16string&, const LocalTime&) {
    return {};
}

bool ToRgb24(uint8_t*, const uint8_t*, size_t, int32_t, int32_t) {
    return false;
}
// Frees with std::free to match the malloc'd data_; freeing a null pointer does nothing, so an
// empty or moved-from buffer is fine.
JpegBuffer::~JpegBuffer() {
    std::free(data_);
}
// Leaves other empty so its destructor frees nothing and the bytes keep a single owner.
JpegBuffer::JpegBuffer(JpegBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}
JpegBuffer& JpegBuffer::operator=(JpegBuffer&& other) noexcept {
    // Without this check a self-move would free data_ and then take it back as a dangling pointer.
    if (this != &other) {
        std::free(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}
// Returns an empty buffer, which callers read as an encoding error.
JpegBuffer EncodeJpeg(const uint8_t*, int32_t, int32_t) {
    return {};
}

bool WriteBmpSnapshot(const std::u16string&, const uint8_t*, size_t, int32_t, int32_t, int32_t) {
    return false;
}

// Returns a default-constructed result for any path.
AviCheck CheckAvi(const std::string&) {
    return {};
}
AviRepair RepairAvi(const std::string&) {
    return {};
}

}  // namespace orvx
