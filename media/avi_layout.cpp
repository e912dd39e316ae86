/*
 * Builds and parses the fixed 2048-byte header area of the recorder's AVI files, and supplies
 * little-endian helpers and a positioned read. Both header builders zero the whole area through
 * HeaderBuilder. BuildStreamPart then writes the bytes up to offset 212, which the two headers
 * share. The provisional header follows with one JUNK chunk and the kProvisionalLength sizes; the
 * final one follows with a LIST INFO holding an empty ISFT entry and a shorter JUNK. ParseHeader
 * checks the fourcc markers at those same offsets and reads back the sizes, counts, dimensions and
 * rate.
 */
#include "media/avi_layout.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace orvx::avi {

namespace {

// The hdrl list runs from its "hdrl" at 20 to 212 (192 bytes), and strl from 96 to 212 (116). The
// avih, strh and strf bodies start at 32, 108 and 172.
constexpr uint32_t kHdrlListSize = 192;
constexpr uint32_t kMainHeaderSize = 56;
constexpr uint32_t kStrlListSize = 116;
constexpr uint32_t kStreamHeaderSize = 56;
constexpr uint32_t kStreamFormatSize = 40;
// The strh scale. With rate = fps × 1,000,000, rate/scale gives fps back to six decimals; for
// example, 29.97 fps stores a rate of 29970000.
constexpr uint32_t kScale = 1000000;
constexpr uint32_t kEndOfStreamFormat = 212;  // both headers differ only from here on

// Named offsets into the header area.
enum Offset : uint32_t {
    kRiffSize = 4,
    kAvihMicrosPerFrame = 32,
    kAvihTotalFrames = 48,
    kAvihStreams = 56,
    kAvihWidth = 64,
    kAvihHeight = 68,
    kStrhType = 108,
    kStrhHandler = 112,
    kStrhScale = 128,
    kStrhRate = 132,
    kStrhLength = 140,
    kStrfWidth = 176,
    kStrfHeight = 180,
    kStrfCompression = 188,
    kMoviSize = kMoviListOffset + 4,
};

// The negated test sends NaN as well as negatives to 0. Values at or above 2^32−1 saturate, and
// the cast truncates, so callers add 0.5 to round.
uint32_t ClampToU32(double value) {
    if (!(value >= 0.0))
        return 0;
    if (value >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

bool UsableFps(double fps) {
    return std::isfinite(fps) && fps >= 0.001;
}

class HeaderBuilder {
public:
    // Zeroing the whole array first leaves the JUNK bodies, the empty ISFT text and every field
    // not written here at zero.
    explicit HeaderBuilder(HeaderBytes& out) : out_(out) { out_.fill(0); }
    void Fourcc(uint32_t at, const char* code) { std::memcpy(out_.data() + at, code, 4); }
    void U32(uint32_t at, uint32_t value) { PutU32(out_.data() + at, value); }
    void U16(uint32_t at, uint16_t value) {
        out_[at] = static_cast<uint8_t>(value);
        out_[at + 1] = static_cast<uint8_t>(value >> 8);
    }

private:
    HeaderBytes& out_;
};

// Everything up to kEndOfStreamFormat, the same in both headers except the frame counts.
void BuildStreamPart(const StreamInfo& s, uint32_t frameCount, uint32_t riffSize,
                     uint32_t avihFlags, HeaderBuilder& h) {
    // frameCount goes into both the avih total frames (48) and the strh length (140). ParseHeader
    // reads them separately, so each can be compared with the chunks.
    h.Fourcc(0, "RIFF");
    h.U32(kRiffSize, riffSize);
    h.Fourcc(8, "AVI ");
    h.Fourcc(12, "LIST");
    h.U32(16, kHdrlListSize);
    h.Fourcc(20, "hdrl");
    h.Fourcc(24, "avih");
    h.U32(28, kMainHeaderSize);
    h.U32(kAvihMicrosPerFrame, MicrosPerFrame(s.fps));
    h.U32(kAvihFlagsOffset, avihFlags);
    h.U32(kAvihTotalFrames, frameCount);
    h.U32(kAvihStreams, 1);
    h.U32(kAvihWidth, static_cast<uint32_t>(s.width));
    h.U32(kAvihHeight, static_cast<uint32_t>(s.height));
    h.Fourcc(88, "LIST");
    h.U32(92, kStrlListSize);
    h.Fourcc(96, "strl");
    h.Fourcc(100, "strh");
    h.U32(104, kStreamHeaderSize);
    h.Fourcc(kStrhType, "vids");
    h.Fourcc(kStrhHandler, s.compressor);
    h.U32(kStrhScale, kScale);
    h.U32(kStrhRate, RateOverMillion(s.fps));
    h.U32(kStrhLength, frameCount);
    h.U32(148, 0xFFFFFFFF);  // quality: default
    h.Fourcc(164, "strf");
    h.U32(168, kStreamFormatSize);
    // The strf body begins with its own size, so 40 appears twice: once as the chunk size and once
    // as the first body field.
    h.U32(172, kStreamFormatSize);
    h.U32(kStrfWidth, static_cast<uint32_t>(s.width));
    h.U32(kStrfHeight, static_cast<uint32_t>(s.height));
    h.U16(184, 1);   // planes
    h.U16(186, 24);  // bits per pixel
    h.Fourcc(kStrfCompression, s.compressor);
    // Wraps like the 32-bit field it fills; players ignore it for compressed streams.
    h.U32(192, static_cast<uint32_t>(s.width) * static_cast<uint32_t>(s.height) * 3u);
}

}  // namespace

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

bool FourccIs(const uint8_t* p, const char (&code)[5]) {
    return std::memcmp(p, code, 4) == 0;
}

uint32_t MicrosPerFrame(double fps) {
    // For 25 fps, 1000000/25 + 0.5 = 40000.5, which truncates to 40000 µs per frame. An fps of
    // 0.0005 or infinity gives 0 instead of a huge or meaningless value.
    return UsableFps(fps) ? ClampToU32(1000000.0 / fps + 0.5) : 0;
}

uint32_t RateOverMillion(double fps) {
    return UsableFps(fps) ? ClampToU32(fps * 1000000.0 + 0.5) : 0;
}

void BuildProvisionalHeader(const StreamInfo& stream, HeaderBytes& out) {
    HeaderBuilder h(out);
    // ParseHeader marks a header provisional only when the RIFF and movi sizes both hold
    // kProvisionalLength.
    BuildStreamPart(stream, 0, kProvisionalLength, kFlagHasIndex | kFlagInterleaved, h);
    h.Fourcc(kEndOfStreamFormat, "JUNK");
    h.U32(216, kMoviListOffset - 220);  // 1816
    h.Fourcc(kMoviListOffset, "LIST");
    h.U32(kMoviSize, kProvisionalLength);
    h.Fourcc(kMoviFourccOffset, "movi");
}

void BuildFinalHeader(const StreamInfo& stream, uint32_t frameCount, uint32_t riffSize,
                      uint32_t moviSize, bool indexWritten, HeaderBytes& out) {
    HeaderBuilder h(out);
    // The has-index flag is set only when the idx1 chunk was written; otherwise only the
    // interleaved flag (0x100) remains.
    const uint32_t flags = indexWritten ? (kFlagHasIndex | kFlagInterleaved) : kFlagInterleaved;
    BuildStreamPart(stream, frameCount, riffSize, flags, h);
    h.Fourcc(kEndOfStreamFormat, "LIST");
    // The INFO list body is 76 bytes: "INFO" (4), the ISFT chunk header (8) and a 64-byte entry.
    // It ends at 296, where the JUNK starts.
    h.U32(216, 76);
    h.Fourcc(220, "INFO");
    h.Fourcc(224, "ISFT");
    h.U32(228, 64);  // an empty software entry
    h.Fourcc(296, "JUNK");
    h.U32(300, kMoviListOffset - 304);  // 1732
    h.Fourcc(kMoviListOffset, "LIST");
    h.U32(kMoviSize, moviSize);
    h.Fourcc(kMoviFourccOffset, "movi");
}

ParsedHeader ParseHeader(const HeaderBytes& bytes) {
    ParsedHeader p;
    const uint8_t* b = bytes.data();
    // Checks go from the outer RIFF marker in to the movi marker, so problem names the first
    // mismatch. On a failure valid stays false and no other field is filled.
    if (!FourccIs(b, "RIFF") || !FourccIs(b + 8, "AVI ")) {
        p.problem = "not an AVI file (no RIFF AVI header)";
        return p;
    }
    if (!FourccIs(b + 12, "LIST") || !FourccIs(b + 20, "hdrl") || !FourccIs(b + 24, "avih") ||
        !FourccIs(b + 100, "strh") || !FourccIs(b + kStrhType, "vids") ||
        !FourccIs(b + 164, "strf")) {
        p.problem = "the header is not a single-video-stream header of this recorder";
        return p;
    }
    if (!FourccIs(b + kMoviListOffset, "LIST") || !FourccIs(b + kMoviFourccOffset, "movi")) {
        p.problem = "no movi list at offset 2036";
        return p;
    }
    p.valid = true;
    p.riffSize = ReadU32(b + kRiffSize);
    p.moviSize = ReadU32(b + kMoviSize);
    p.provisional = p.riffSize == kProvisionalLength && p.moviSize == kProvisionalLength;
    p.avihFlags = ReadU32(b + kAvihFlagsOffset);
    p.totalFrames = ReadU32(b + kAvihTotalFrames);
    p.streamLength = ReadU32(b + kStrhLength);
    p.stream.width = static_cast<int32_t>(ReadU32(b + kAvihWidth));
    p.stream.height = static_cast<int32_t>(ReadU32(b + kAvihHeight));
    // The codec comes from the strh handler; the strf compression copy is not read.
    std::memcpy(p.stream.compressor, b + kStrhHandler, 4);
    const uint32_t scale = ReadU32(b + kStrhScale);
    const uint32_t rate = ReadU32(b + kStrhRate);
    // fps is 0 when the scale is 0, for example in a zeroed stream header.
    p.stream.fps = scale != 0 ? double(rate) / double(scale) : 0.0;
    return p;
}

bool ReadAllAt(int fd, void* data, size_t length, off_t offset) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::pread(fd, bytes, length, offset);
        // On EINTR the read is retried at the same offset. A return of 0 (end of file before
        // length bytes) or any other error gives false, possibly after part of data was filled.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace orvx::avi
