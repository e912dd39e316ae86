// The marker segments at the head of a JPEG picture, read without decoding it.
//
// A picture begins with its start marker (FF D8) and a row of marker segments (FF, a marker
// code, a two-byte big-endian length that counts itself, the payload) up to the start of scan
// (FF DA). APP1 may carry an EXIF thumbnail, itself a complete FF D8 ... FF D9 picture, so the
// first end marker of a picture is not always its own: the segments have to be stepped over.
//
// Pure functions; any thread; never read past the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orvx {

// One step of the walk over the segments that follow a start marker.
struct JpegSegmentStep {
    enum class Kind {
        kNeedMore,  // the bytes end before the walk can go on; `offset` bytes are needed
        kScanFrom,  // the header is over (start of scan) or cannot be walked (an implausible
                    // marker or length): look for the end marker from `offset` on
        kEndsAt,    // an end marker where a segment was expected: its D9 is at `offset`
    };
    Kind kind = Kind::kNeedMore;
    size_t offset = 0;
};

// Walks the segments of the picture that begins at picture[0] (its FF D8), from *at (2 for a
// fresh walk; the offset of the next segment's FF), over size bytes. *at moves past every
// whole segment stepped over, so a walk that needed more bytes goes on from there. Fill bytes
// (FF FF ...) before a marker are stepped over. kScanFrom gives 2 (the plain rule: the first
// end marker after the start marker) when a marker or length makes no sense, and the offset of
// the start-of-scan marker otherwise.
JpegSegmentStep WalkJpegSegments(const uint8_t* picture, size_t size, size_t* at);

struct JpegFrameSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const JpegFrameSize&) const = default;
};

// The width and height of the picture's frame header (SOF0..SOF15 without DHT, JPG, DAC),
// read by walking the segments. nullopt when data does not start with FF D8, the walk fails
// or ends before a frame header, or the frame header is cut short or declares a zero width.
// (A zero height means "defined later" in JPEG; it is returned as it stands.)
std::optional<JpegFrameSize> ReadJpegFrameSize(const uint8_t* data, size_t length);

// What a whole picture (one camera buffer) holds: where it really ends and its frame size.
struct JpegPictureInfo {
    // Bytes up to and including the end marker (FF D9). Cameras that pad their buffers leave
    // bytes after it, which are not part of the picture. The whole size when the picture has no
    // end marker (it is kept as the camera sent it); 0 when data does not start with a start
    // marker (FF D8), i.e. it is no JPEG picture.
    size_t length = 0;
    // ReadJpegFrameSize's answer; 0 x 0 when it has none.
    int32_t width = 0;
    int32_t height = 0;
};

// Walks the segments (WalkJpegSegments, so an EXIF thumbnail's own end marker is stepped over)
// up to each start of scan, then the entropy-coded data (stuffed FF 00, restart markers) up to
// the next marker, so the further scans of a progressive picture are walked too, up to the end
// marker. Where the walk cannot go on (an implausible marker or length) the end is the first
// end marker from where that walk began.
JpegPictureInfo ReadJpegPicture(const uint8_t* data, size_t size);

}  // namespace orvx
