// JpegCutter: finds the JPEG pictures in a Motion-JPEG byte stream by their markers alone.
//
// A picture is the exact byte run from a start marker (0xFF 0xD8) through its end marker
// (0xFF 0xD9), both included. After the start marker the cutter steps over the marker segments
// by their lengths up to the start of scan, then takes the first end marker: an EXIF thumbnail
// (a whole FF D8 ... FF D9 picture inside APP1) never ends the picture that carries it. When a
// marker or length there makes no sense, the plain rule applies: the first end marker after
// the start marker. The multipart headers of the stream are not read. Bytes between one
// picture's end marker and the next start marker (multipart headers, junk) are dropped, and so
// is an end marker that comes before any start marker. A marker whose two bytes arrive in
// different blocks is found as soon as its second byte is there, so each picture is delivered
// exactly once, in stream order, in the Feed call that delivers its last byte.
//
// Pure helper without threads or I/O; one owner thread. Each byte is searched once, and a
// picture that lies whole inside one block is handed off from the block without a copy.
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
    size_t BufferedBytes() const { return buffer_.size(); }
    // Bytes thrown away because a picture outgrew the cap.
    uint64_t DroppedBytes() const { return droppedBytes_; }
    // Pictures thrown away because they outgrew the cap.
    uint64_t DroppedPictures() const { return droppedPictures_; }

private:
    void DropOversizedFrame();
    bool HandOffBuffered(size_t endAt, const FrameCallback& onFrame);

    // The beginning of an unfinished picture (from its start marker on) while insideFrame_;
    // otherwise empty, or a lone 0xFF that may begin the next start marker.
    std::vector<uint8_t> buffer_;
    bool insideFrame_ = false;
    // While insideFrame_: the segments are still being stepped over (walking_), from offset
    // walkAt_ of the picture; or the end marker is searched from offset scanFrom_ on.
    bool walking_ = false;
    size_t walkAt_ = 0;
    size_t scanFrom_ = 0;
    size_t maxBufferedBytes_;
    uint64_t droppedBytes_ = 0;
    uint64_t droppedPictures_ = 0;
};

}  // namespace orvx
