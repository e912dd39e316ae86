// JpegCutter: finds the JPEG pictures in a Motion-JPEG byte stream by their markers alone.
//
// A picture is the exact byte run from a start marker (0xFF 0xD8) through the first end marker
// (0xFF 0xD9) after it, both included; the cutter reads no headers or lengths. Bytes between
// one picture's end marker and the next start marker (multipart headers, junk) are dropped, and
// so is an end marker that comes before any start marker. A marker whose two bytes arrive in
// different blocks is found as soon as its second byte is there, so each picture is delivered
// exactly once, in stream order, in the Feed call that delivers its last byte.
//
// Pure helper without threads or I/O; one owner thread. Each Feed scans only the bytes it has
// not looked at before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvx {

class JpegCutter {
public:
    // A picture that grows past this many bytes without its end marker is dropped, and the
    // cutter looks for the next start marker. Keeps a broken stream from eating memory.
    static constexpr size_t kMaxBufferedBytes = size_t{32} << 20;

    // Receives one complete picture; the bytes are valid only during the call. Returns false to
    // stop cutting the current block at once (the bytes after that picture stay unread).
    using FrameCallback = std::function<bool(const uint8_t* data, size_t length)>;

    explicit JpegCutter(size_t maxBufferedBytes = kMaxBufferedBytes);

    // Appends length bytes and delivers every picture they complete, in order. Returns false
    // when onFrame asked to stop.
    bool Feed(const uint8_t* data, size_t length, const FrameCallback& onFrame);

    // Forgets everything buffered, as at construction (the dropped-byte count stays).
    void Reset();

    // True while a start marker has been seen and its end marker is awaited.
    bool InsideFrame() const { return insideFrame_; }
    // Bytes held for the next Feed: the picture being assembled, or a trailing 0xFF.
    size_t BufferedBytes() const { return buffer_.size() - head_; }
    // Bytes thrown away because a picture outgrew the cap.
    uint64_t DroppedBytes() const { return droppedBytes_; }

private:
    // First position p >= from with buffer_[p] == 0xFF and buffer_[p + 1] == second, or npos.
    // *resumeAt gets the first position not yet decided (a trailing 0xFF stays undecided).
    size_t FindMarker(size_t from, uint8_t second, size_t* resumeAt) const;
    void DropOversizedFrame();
    void Compact();

    std::vector<uint8_t> buffer_;
    size_t head_ = 0;           // first byte still needed; a picture being assembled starts here
    size_t scanFrom_ = 0;       // first position not yet searched for the awaited marker
    bool insideFrame_ = false;  // buffer_[head_] is the start marker of an unfinished picture
    size_t maxBufferedBytes_;
    uint64_t droppedBytes_ = 0;
};

}  // namespace orvx
