// The byte layout of the recorder's AVI files, shared by the writer (avi_writer.cpp), the
// checker and the repair (avi_repair.cpp). Internal to orvx_media.
//
// Header area (2048 bytes): RIFF "AVI " / LIST hdrl (avih, LIST strl (strh, strf)), then either
// JUNK up to 2036 (provisional) or LIST INFO (ISFT) + JUNK (final), then "LIST" size "movi" at
// 2036..2047. Frame chunks start at 2048; the idx1 index follows the last one.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvx::avi {

inline constexpr uint32_t kHeaderBytes = 2048;
// RIFF and movi sizes of the provisional header: the size limit - 2048 + 4.
inline constexpr uint32_t kProvisionalLength = 0xFEFFF003;
inline constexpr uint32_t kMoviListOffset = 2036;  // "LIST", size, "movi"
inline constexpr uint32_t kMoviFourccOffset = 2044;
inline constexpr uint32_t kAvihFlagsOffset = 44;
inline constexpr uint32_t kFlagHasIndex = 0x10;
inline constexpr uint32_t kFlagInterleaved = 0x100;
inline constexpr uint32_t kIndexEntryBytes = 16;
// idx1 entry flag: the frame is a key frame (every MJPEG picture is one).
inline constexpr uint32_t kIndexKeyFrame = 0x10;
inline constexpr char kFrameChunkId[4] = {'0', '0', 'd', 'b'};
inline constexpr char kIndexChunkId[4] = {'i', 'd', 'x', '1'};

using HeaderBytes = std::array<uint8_t, kHeaderBytes>;

struct StreamInfo {
    int32_t width = 0;
    int32_t height = 0;
    double fps = 0.0;
    char compressor[4] = {0, 0, 0, 0};
};

// Microseconds per frame and rate (over a scale of 1,000,000) as the header stores them; 0 for
// fps below 0.001 or not a number, clamped to 32 bits.
uint32_t MicrosPerFrame(double fps);
uint32_t RateOverMillion(double fps);

void BuildProvisionalHeader(const StreamInfo& stream, HeaderBytes& out);
void BuildFinalHeader(const StreamInfo& stream, uint32_t frameCount, uint32_t riffSize,
                      uint32_t moviSize, bool indexWritten, HeaderBytes& out);

// What a header area says. valid is false when it is not one of ours (problem says why).
struct ParsedHeader {
    bool valid = false;
    std::string problem;
    bool provisional = false;  // RIFF and movi sizes hold kProvisionalLength
    StreamInfo stream;
    uint32_t riffSize = 0;
    uint32_t moviSize = 0;
    uint32_t avihFlags = 0;
    uint32_t totalFrames = 0;   // avih
    uint32_t streamLength = 0;  // strh
};
ParsedHeader ParseHeader(const HeaderBytes& bytes);

uint32_t ReadU32(const uint8_t* p);
void PutU32(uint8_t* p, uint32_t value);
bool FourccIs(const uint8_t* p, const char (&code)[5]);

// Reads all bytes at offset, retrying short reads and EINTR; false on any error or an early
// end of file. (Positioned writes: WriteAllAt in base/write_all.h.)
bool ReadAllAt(int fd, void* data, size_t length, off_t offset);

}  // namespace orvx::avi
