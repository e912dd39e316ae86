#include "wifi/jpeg_cutter.h"

#include <cstring>

namespace orvx {

namespace {
constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr size_t kNotFound = static_cast<size_t>(-1);
}  // namespace

JpegCutter::JpegCutter(size_t maxBufferedBytes) : maxBufferedBytes_(maxBufferedBytes) {}

void JpegCutter::Reset() {
    buffer_.clear();
    head_ = 0;
    scanFrom_ = 0;
    insideFrame_ = false;
}

size_t JpegCutter::FindMarker(size_t from, uint8_t second, size_t* resumeAt) const {
    const uint8_t* bytes = buffer_.data();
    const size_t size = buffer_.size();
    size_t position = from;
    while (position < size) {
        const void* hit = std::memchr(bytes + position, kMarkerPrefix, size - position);
        if (hit == nullptr)
            break;
        position = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
        if (position + 1 == size) {
            // The marker's second byte has not arrived: decide on the next Feed.
            *resumeAt = position;
            return kNotFound;
        }
        if (bytes[position + 1] == second)
            return position;
        // 0xFF 0xFF: the second 0xFF may itself begin the marker, so step by one only.
        ++position;
    }
    *resumeAt = size;
    return kNotFound;
}

void JpegCutter::DropOversizedFrame() {
    // Keep a trailing 0xFF: it may be the first half of the next start marker.
    size_t keepFrom = buffer_.size();
    if (keepFrom > head_ && buffer_[keepFrom - 1] == kMarkerPrefix)
        --keepFrom;
    droppedBytes_ += keepFrom - head_;
    head_ = keepFrom;
    scanFrom_ = keepFrom;
    insideFrame_ = false;
}

void JpegCutter::Compact() {
    if (head_ == 0)
        return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    scanFrom_ -= head_;
    head_ = 0;
}

bool JpegCutter::Feed(const uint8_t* data, size_t length, const FrameCallback& onFrame) {
    if (length > 0)
        buffer_.insert(buffer_.end(), data, data + length);
    bool keepCutting = true;
    while (keepCutting) {
        size_t resumeAt = 0;
        if (!insideFrame_) {
            const size_t start = FindMarker(scanFrom_, kStartOfImage, &resumeAt);
            if (start == kNotFound) {
                // Everything before the undecided tail is not part of any picture.
                head_ = resumeAt;
                scanFrom_ = resumeAt;
                break;
            }
            head_ = start;
            scanFrom_ = start + 2;
            insideFrame_ = true;
        }
        const size_t end = FindMarker(scanFrom_, kEndOfImage, &resumeAt);
        if (end == kNotFound) {
            scanFrom_ = resumeAt;
            if (buffer_.size() - head_ > maxBufferedBytes_)
                DropOversizedFrame();
            break;
        }
        const size_t frameStart = head_;
        const size_t frameEnd = end + 2;
        insideFrame_ = false;
        head_ = frameEnd;
        scanFrom_ = frameEnd;
        if (onFrame)
            keepCutting = onFrame(buffer_.data() + frameStart, frameEnd - frameStart);
    }
    Compact();
    return keepCutting;
}

}  // namespace orvx
