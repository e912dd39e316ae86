// Helpers shared by the media tests: temporary folders, whole-file reads, little-endian field
// reads, test pictures, and running programs (ffprobe, orvx-cli) with their output captured.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orvx::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A folder on a file system of its own: a tmpfs of `bytes` bytes mounted for the test (needs
// the right to mount, as root has), read-only when asked. mounted() is false (and the folder an
// ordinary one) when no tmpfs could be mounted; why() says why.
class SmallFileSystem {
public:
    explicit SmallFileSystem(size_t bytes, bool readOnly = false);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string File(const std::string& name) const { return folder_.File(name); }
    std::filesystem::path path() const { return folder_.path(); }

private:
    TempDir folder_;
    bool mounted_ = false;
    std::string why_;
};

// Limits the size of every file this process writes (RLIMIT_FSIZE, SIGXFSZ ignored, so writes
// past it fail with EFBIG) until destroyed. For a "full disk" where no tmpfs can be mounted.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    uint64_t oldSoft_ = 0, oldHard_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset);
uint16_t U16At(const std::vector<uint8_t>& bytes, size_t offset);
std::string FourccAt(const std::vector<uint8_t>& bytes, size_t offset);

// Where a reader of AVI files finds the fields of the recorder's 2048-byte header area: RIFF
// "AVI ", LIST hdrl (avih, LIST strl (strh, strf)), then JUNK up to the movi list (provisional
// header) or LIST INFO (ISFT) and JUNK (final header); the first frame chunk follows at 2048.
// Written out here, apart from the recorder's own layout code, so the tests read the bytes the
// way a player does.
namespace avi_at {
constexpr size_t kRiffSize = 4, kAviFourcc = 8, kHdrlSize = 16, kHdrl = 20;
constexpr size_t kMicrosPerFrame = 32, kAvihFlags = 44, kTotalFrames = 48, kStreams = 56;
constexpr size_t kAvihWidth = 64, kAvihHeight = 68;
constexpr size_t kStrlSize = 92, kStrhType = 108, kStrhHandler = 112, kStrhScale = 128;
constexpr size_t kStrhRate = 132, kStrhLength = 140, kStrhQuality = 148;
constexpr size_t kStrfWidth = 176, kStrfHeight = 180, kStrfPlanes = 184, kStrfBits = 186;
constexpr size_t kStrfCompression = 188, kStrfImageSize = 192;
// The chunk after the stream format: JUNK (provisional) or LIST INFO (final), with its size.
constexpr size_t kAfterStreamFormat = 212, kAfterStreamFormatSize = 216;
// In the final header: the INFO list's type, its software entry and the JUNK after it.
constexpr size_t kInfoFourcc = 220, kSoftwareEntry = 224, kSoftwareEntrySize = 228;
constexpr size_t kInfoJunk = 296, kInfoJunkSize = 300;
constexpr size_t kMoviList = 2036, kMoviSize = 2040, kMovi = 2044, kFirstChunk = 2048;
}  // namespace avi_at

// A chunk is an id, a 32-bit size and the data, padded to an even length; an idx1 entry is
// id, flags, offset and size, 16 bytes.
constexpr size_t kChunkHeaderBytes = 8, kIndexEntryBytes = 16;
// The idx1 entry flag of a key frame, and the avih flags "has an index" | "interleaved".
constexpr uint32_t kKeyFrameFlag = 0x10, kHasIndexAndInterleaved = 0x110;

// Where the chunk after one at `at` holding `size` bytes of data starts.
constexpr size_t NextChunk(size_t at, size_t size) {
    return at + kChunkHeaderBytes + size + (size & 1);
}

// The recorder's worked example: frames of 1001, 2000 and 1500 bytes in a 640x480 recording.
namespace worked_example {
constexpr size_t kFrameBytes[] = {1001, 2000, 1500};
constexpr size_t kSecondChunkAt = NextChunk(avi_at::kFirstChunk, kFrameBytes[0]);
constexpr size_t kChunkAt[] = {avi_at::kFirstChunk, kSecondChunkAt,
                               NextChunk(kSecondChunkAt, kFrameBytes[1])};
constexpr size_t kIndexAt = NextChunk(kChunkAt[2], kFrameBytes[2]);
constexpr size_t kFileBytes = kIndexAt + kChunkHeaderBytes + 3 * kIndexEntryBytes;
static_assert(kChunkAt[1] == 3058 && kChunkAt[2] == 5066 && kIndexAt == 6574 && kFileBytes == 6630);
}  // namespace worked_example

// One chunk inside a list: its id, where its header starts and its size field.
struct RiffChunk {
    std::string id;
    size_t at = 0;
    uint32_t size = 0;
};

// The chunks of the first "movi" list of a RIFF "AVI " file, in file order; reading stops at a
// chunk that runs past the list or the file. Empty when the file is no AVI or has no movi list.
std::vector<RiffChunk> MoviChunks(const std::vector<uint8_t>& file);

// The data of the video chunks ("##db" or "##dc") in the movi list, in file order; only the
// chunks with id `onlyId` when one is given. Empty chunks (the frame before repeated, across a
// pause of the camera) hold no picture and are left out.
std::vector<std::vector<uint8_t>> AviVideoChunks(const std::vector<uint8_t>& file,
                                                 const std::string& onlyId = "");
std::vector<std::vector<uint8_t>> ReadAviVideoChunks(const std::string& path);

// The entries of the idx1 chunk found at `at`; empty when there is no idx1 there.
struct IndexEntry {
    std::string id;
    uint32_t flags = 0, offset = 0, size = 0;
};
std::vector<IndexEntry> IndexAt(const std::vector<uint8_t>& file, size_t at);

// Bytes 0, 1, 2, ... (mod 251) with a first byte of seed, so frames are told apart.
std::vector<uint8_t> PatternBytes(size_t length, uint8_t seed);

// A real JPEG picture (a gradient that depends on seed) of the given size.
std::vector<uint8_t> TestJpeg(int32_t width, int32_t height, uint8_t seed);

struct ProgramResult {
    int exitCode = -1;     // -1 when the program did not exit normally
    int signal = 0;        // the signal that ended it, if any
    std::string out, err;  // everything written on stdout and stderr
};
ProgramResult RunProgram(const std::vector<std::string>& argv);
// RunProgram that calls whileRunning with the child's process id once it is started (to wait
// for something it does and signal it), then waits for the child to end.
ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::function<void(pid_t)>& whileRunning);

// What ffprobe reads from a file's first video stream after decoding every frame.
struct Probe {
    bool ran = false;
    std::string error;                          // ffprobe's stderr
    std::map<std::string, std::string> fields;  // codec_name, width, height, r_frame_rate, ...
    std::string Field(const std::string& name) const {
        const auto it = fields.find(name);
        return it == fields.end() ? "<missing>" : it->second;
    }
};
Probe FfprobeVideo(const std::string& path);

// What a recording must hold when ffprobe decodes it; "" or "-1" fields are not compared.
struct ExpectedStream {
    std::string codec = "mjpeg";
    int32_t width = -1, height = -1;
    std::string rate;  // r_frame_rate, "16/1"
    int64_t frames = -1;
};
// "" when ffprobe decodes path with the expected fields, else what differs (or why ffprobe
// failed).
std::string PlaybackProblems(const std::string& path, const ExpectedStream& expected);

// count real JPEG pictures of width x height, each told apart by its seed (0, 1, ...).
std::vector<std::vector<uint8_t>> JpegFrames(int count, int32_t width = 160, int32_t height = 120);

// Records frames with an AviWriter (160x120, 16 fps, "MJPG") in a child process that is then
// killed with SIGKILL before Close, the way a power loss or kill -9 ends a recording.
// "" on success, else what went wrong.
std::string RecordAndKill(const std::string& path, const std::vector<std::vector<uint8_t>>& frames);

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace orvx::test
