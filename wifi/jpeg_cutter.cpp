#include "wifi/jpeg_cutter.h"

#include <algorithm>
#include <cstring>

#include "media/jpeg_markers.h"

namespace orvx {

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr size_t kNotFound = static_cast<size_t>(-1);

// First position p >= from with bytes[p] == 0xFF and bytes[p + 1] == second, or kNotFound.
// *trailingPrefix tells whether the last byte is a 0xFF whose partner has not arrived yet.
// Searches for the second byte: in JPEG data 0xFF is common (every stuffed 0xFF 0x00), 0xD8 and
// 0xD9 are several times rarer, so memchr stops far less often.
size_t FindMarker(const uint8_t* bytes, size_t size, size_t from, uint8_t second,
                  bool* trailingPrefix) {
    *trailingPrefix = size > from && bytes[size - 1] == kMarkerPrefix;
    size_t position = from + 1;  // where a marker's second byte may be
    while (position < size) {
        const void* hit = std::memchr(bytes + position, second, size - position);
        if (hit == nullptr)
            break;
        position = static_cast<size_t>(static_cast<const uint8_t*>(hit) - bytes);
        if (bytes[position - 1] == kMarkerPrefix)
            return position - 1;
        ++position;
    }
    return kNotFound;
}

}  // namespace

JpegCutter::JpegCutter(size_t maxBufferedBytes) : maxBufferedBytes_(maxBufferedBytes) {}

void JpegCutter::Reset() {
    buffer_.clear();
    insideFrame_ = false;
    walking_ = false;
    walkAt_ = 0;
    scanFrom_ = 0;
}

void JpegCutter::DropOversizedFrame() {
    // Keep a trailing 0xFF: it may be the first half of the next start marker.
    const bool keepPrefix = buffer_.back() == kMarkerPrefix;
    droppedBytes_ += buffer_.size() - (keepPrefix ? 1 : 0);
    ++droppedPictures_;
    buffer_.clear();
    if (keepPrefix)
        buffer_.push_back(kMarkerPrefix);
    insideFrame_ = false;
    walking_ = false;
}

// Hands off the picture held in buffer_ up to and including endAt (its end marker's 0xD9).
// Bytes buffered beyond it (the walk asks for whole segment heads, which may reach past an end
// marker) are fed again, before the rest of the block: they were received before it.
bool JpegCutter::HandOffBuffered(size_t endAt, const FrameCallback& onFrame) {
    std::vector<uint8_t> rest(buffer_.begin() + static_cast<std::ptrdiff_t>(endAt + 1),
                              buffer_.end());
    buffer_.resize(endAt + 1);
    insideFrame_ = false;
    walking_ = false;
    const bool goOn = !onFrame || onFrame(buffer_.data(), buffer_.size());
    buffer_.clear();
    if (!goOn)
        return false;
    // One level deep at most: this Feed starts outside a picture with nothing buffered, and
    // such a Feed buffers only at its very end.
    return rest.empty() || Feed(rest.data(), rest.size(), onFrame);
}

// The block is cut where it lies: a picture that begins and ends inside one block is handed off
// without a copy. Only the beginning of an unfinished picture (or a lone trailing 0xFF) is kept
// in buffer_ for the next call. After a start marker the segments are stepped over by their
// lengths (an EXIF thumbnail in APP1 holds its own end marker); from the start of scan on, the
// first end marker ends the picture. Entropy-coded data is searched once, headers are read by
// their lengths.
bool JpegCutter::Feed(const uint8_t* data, size_t length, const FrameCallback& onFrame) {
    size_t position = 0;
    bool trailingPrefix = false;
    while (true) {
        if (insideFrame_ && walking_) {
            // buffer_ holds the picture from its start marker up to where the walk stopped.
            const JpegSegmentStep step = WalkJpegSegments(buffer_.data(), buffer_.size(), &walkAt_);
            if (step.kind == JpegSegmentStep::Kind::kNeedMore) {
                if (position >= length)
                    return true;
                const size_t take = std::min(step.offset - buffer_.size(), length - position);
                buffer_.insert(buffer_.end(), data + position, data + position + take);
                position += take;
                if (buffer_.size() > maxBufferedBytes_)
                    DropOversizedFrame();
                continue;
            }
            walking_ = false;
            size_t endAt = kNotFound;  // index in buffer_ of the end marker's 0xD9
            if (step.kind == JpegSegmentStep::Kind::kEndsAt) {
                endAt = step.offset;
            } else {
                scanFrom_ = step.offset;
                const size_t marker = FindMarker(buffer_.data(), buffer_.size(), scanFrom_,
                                                 kEndOfImage, &trailingPrefix);
                if (marker != kNotFound)
                    endAt = marker + 1;
            }
            if (endAt != kNotFound && !HandOffBuffered(endAt, onFrame))
                return false;
            continue;
        }

        if (insideFrame_) {
            // buffer_ holds the picture from its start marker on; its end marker comes at or
            // after scanFrom_.
            size_t endAt = kNotFound;  // index in data of the end marker's 0xD9
            if (buffer_.back() == kMarkerPrefix && buffer_.size() - 1 >= scanFrom_ &&
                position < length && data[position] == kEndOfImage) {
                endAt = position;  // the end marker is split between the calls
            } else {
                const size_t marker =
                    FindMarker(data, length, position, kEndOfImage, &trailingPrefix);
                if (marker != kNotFound)
                    endAt = marker + 1;
            }
            if (endAt == kNotFound) {
                buffer_.insert(buffer_.end(), data + position, data + length);
                if (buffer_.size() > maxBufferedBytes_)
                    DropOversizedFrame();
                return true;
            }
            buffer_.insert(buffer_.end(), data + position, data + endAt + 1);
            position = endAt + 1;
            insideFrame_ = false;
            const bool goOn = !onFrame || onFrame(buffer_.data(), buffer_.size());
            buffer_.clear();
            if (!goOn)
                return false;
            continue;
        }

        // Looking for a start marker; buffer_ is empty or holds a lone trailing 0xFF.
        if (!buffer_.empty()) {
            if (position >= length)
                return true;
            const bool splitStart = data[position] == kStartOfImage;
            buffer_.clear();
            if (splitStart) {
                buffer_ = {kMarkerPrefix, kStartOfImage};
                insideFrame_ = true;
                walking_ = true;
                walkAt_ = 2;
                ++position;
                continue;
            }
        }
        const size_t start = FindMarker(data, length, position, kStartOfImage, &trailingPrefix);
        if (start == kNotFound) {
            if (trailingPrefix)
                buffer_.push_back(kMarkerPrefix);
            return true;
        }
        size_t at = 2;
        const JpegSegmentStep step = WalkJpegSegments(data + start, length - start, &at);
        size_t end = kNotFound;  // index in data of the end marker's 0xFF
        if (step.kind == JpegSegmentStep::Kind::kEndsAt) {
            end = start + step.offset - 1;
        } else if (step.kind == JpegSegmentStep::Kind::kScanFrom) {
            scanFrom_ = step.offset;
            end = FindMarker(data, length, start + scanFrom_, kEndOfImage, &trailingPrefix);
        }
        if (end == kNotFound) {
            buffer_.assign(data + start, data + length);
            insideFrame_ = true;
            walking_ = step.kind == JpegSegmentStep::Kind::kNeedMore;
            walkAt_ = at;
            if (buffer_.size() > maxBufferedBytes_)
                DropOversizedFrame();
            return true;
        }
        position = end + 2;
        if (onFrame && !onFrame(data + start, position - start))
            return false;
    }
}

}  // namespace orvx
