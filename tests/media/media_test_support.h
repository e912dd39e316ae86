// Helpers shared by the media tests: temporary folders, whole-file reads, little-endian field
// reads, test pictures, and running programs (ffprobe, orvx-cli) with their output captured.
#pragma once

#include <cstdint>
#include <filesystem>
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

// Records frames with an AviWriter (160x120, 16 fps, "MJPG") in a child process that is then
// killed with SIGKILL before Close, the way a power loss or kill -9 ends a recording.
// "" on success, else what went wrong.
std::string RecordAndKill(const std::string& path, const std::vector<std::vector<uint8_t>>& frames);

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

}  // namespace orvx::test
