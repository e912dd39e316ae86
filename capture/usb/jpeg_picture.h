// What a camera's JPEG picture holds: where it really ends and the frame size it declares.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvx {

struct JpegPictureInfo {
    // Bytes up to and including the end marker (FF D9). Cameras that pad their buffers leave
    // bytes after it, which are not part of the picture. The whole size when the picture has no
    // end marker (it is kept as the camera sent it); 0 when data does not start with a start
    // marker (FF D8), i.e. it is no JPEG picture.
    size_t length = 0;
    // The frame header's (SOF) size; 0 x 0 when the picture has none before its scan.
    int32_t width = 0;
    int32_t height = 0;
};

// Walks the marker segments by their lengths up to the start of scan (so an EXIF thumbnail's
// own end marker inside APP1 is stepped over), then the entropy-coded data (stuffed FF 00,
// restart markers, further segments of progressive pictures) up to the end marker. When a
// segment length is implausible it falls back to the first end marker after that point.
JpegPictureInfo ReadJpegPicture(const uint8_t* data, size_t size);

}  // namespace orvx
