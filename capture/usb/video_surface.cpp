/*
 * Default MJPEG preview path: decodes each picture whole into a BGRx buffer and passes it to
 * PresentFrame; empty, damaged or unallocatable pictures are dropped.
 */
#include "capture/usb/video_surface.h"

#include <new>
#include <vector>

#include "media/jpeg_decoder.h"

namespace orvx {

void VideoSurface::PresentJpeg(JpegFrame frame) {
    if (frame.bytes == nullptr || frame.length == 0) {
        return;
    }
    try {
        JpegDecoder decoder(frame.bytes, frame.length);
        int width = 0, height = 0;
        if (!decoder.ReadHeader() ||
            !decoder.Prepare(JpegScale{8}, JpegDct::Accurate, &width, &height)) {
            return;
        }
        // Four bytes per pixel at the size Prepare reported, e.g. 1280 x 720 gives 3,686,400
        // bytes.
        auto pixels = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) *
                                                             static_cast<size_t>(height) * 4);
        if (!decoder.Decode(pixels->data(), static_cast<size_t>(width) * 4)) {
            return;
        }
        BgrxFrame decoded;
        // The pointer is taken before the shared_ptr moves into owner; moving it leaves the
        // vector's storage where it is, so pixels stays valid while any frame copy lives.
        decoded.pixels = pixels->data();
        decoded.width = width;
        decoded.height = height;
        decoded.stride = width * 4;
        decoded.owner = std::move(pixels);
        PresentFrame(std::move(decoded));
    } catch (const std::bad_alloc&) {
        // Dropped like a damaged picture: the preview goes on with the next one.
    }
}

}  // namespace orvx
