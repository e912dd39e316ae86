#include "gallery/recording_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace orvx::gallery {

namespace {

// A first picture larger than this is not a picture we can use as a thumbnail.
constexpr uint32_t kMaxFrameBytes = 64u << 20;
// Counting chunks of a cut-short file stops here; such a file is already 16 hours long.
constexpr uint32_t kMaxCountedFrames = 1'000'000;

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool IdIs(const uint8_t* p, const char (&id)[5]) {
    return std::memcmp(p, id, 4) == 0;
}

// A video chunk: "##db" (uncompressed name the recorder uses) or "##dc".
bool IsVideoChunk(const uint8_t* id) {
    return id[0] >= '0' && id[0] <= '9' && id[1] >= '0' && id[1] <= '9' && id[2] == 'd' &&
           (id[3] == 'b' || id[3] == 'c');
}

class FileReader {
public:
    explicit FileReader(const std::string& path) : path_(path) {
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd_ >= 0 && fstat(fd_, &info) == 0)
            size_ = info.st_size;
        else
            cause_ = errno;
    }
    ~FileReader() {
        if (fd_ >= 0)
            close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool Opened() const { return fd_ >= 0 && cause_ == 0; }
    int Cause() const { return cause_; }
    int64_t Size() const { return size_; }

    // Reads exactly length bytes at offset; false at an early end or an error.
    bool Read(int64_t offset, void* data, size_t length) {
        size_t done = 0;
        while (done < length) {
            const ssize_t got = pread(fd_, static_cast<uint8_t*>(data) + done, length - done,
                                      static_cast<off_t>(offset + static_cast<int64_t>(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                cause_ = got < 0 ? errno : 0;
                return false;
            }
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    std::string path_;
    int fd_ = -1;
    int64_t size_ = 0;
    int cause_ = 0;
};

struct Walk {
    FileReader& file;
    RecordingInfo& info;
    uint32_t scale = 0, rate = 0, microsPerFrame = 0, streamLength = 0;
    int64_t moviStart = -1, moviEnd = -1;
};

void ReadStreamHeader(Walk& walk, int64_t offset, uint32_t size) {
    uint8_t strh[36];
    if (size < sizeof strh || !walk.file.Read(offset, strh, sizeof strh))
        return;
    if (!IdIs(strh, "vids"))
        return;
    walk.scale = U32(strh + 20);
    walk.rate = U32(strh + 24);
    walk.streamLength = U32(strh + 32);
}

void ReadMainHeader(Walk& walk, int64_t offset, uint32_t size) {
    uint8_t avih[40];
    if (size < sizeof avih || !walk.file.Read(offset, avih, sizeof avih))
        return;
    walk.microsPerFrame = U32(avih);
    walk.info.frameCount = U32(avih + 16);
    walk.info.width = static_cast<int32_t>(U32(avih + 32));
    walk.info.height = static_cast<int32_t>(U32(avih + 36));
}

// Walks the chunks in [begin, end); descends into the header lists and notes the movi list.
void WalkChunks(Walk& walk, int64_t begin, int64_t end, int depth) {
    int64_t at = begin;
    while (at + 8 <= end && depth < 4) {
        uint8_t head[12];
        if (!walk.file.Read(at, head, 8))
            return;
        const uint32_t size = U32(head + 4);
        const int64_t body = at + 8;
        const int64_t bodyEnd = std::min<int64_t>(body + size, end);
        if (IdIs(head, "LIST") && walk.file.Read(body, head + 8, 4)) {
            if (IdIs(head + 8, "movi")) {
                walk.moviStart = body + 4;
                walk.moviEnd = bodyEnd;
            } else {
                WalkChunks(walk, body + 4, bodyEnd, depth + 1);
            }
        } else if (IdIs(head, "avih")) {
            ReadMainHeader(walk, body, size);
        } else if (IdIs(head, "strh")) {
            ReadStreamHeader(walk, body, size);
        }
        at = body + size + (size & 1);
    }
}

// The first video chunk of movi, and (when the header has no count) the number of them.
void ReadFrames(Walk& walk, bool count) {
    int64_t at = walk.moviStart;
    uint32_t frames = 0;
    while (at + 8 <= walk.moviEnd) {
        uint8_t head[12];
        if (!walk.file.Read(at, head, 8))
            break;
        const uint32_t size = U32(head + 4);
        if (IdIs(head, "LIST")) {  // a "rec " list groups chunks: step inside it
            at += 12;
            continue;
        }
        if (at + 8 + size > walk.moviEnd)
            break;  // a chunk cut off by the end of a file cut short
        if (IsVideoChunk(head)) {
            if (walk.info.firstFrame.empty() && size > 0 && size <= kMaxFrameBytes) {
                walk.info.firstFrame.resize(size);
                if (!walk.file.Read(at + 8, walk.info.firstFrame.data(), size))
                    walk.info.firstFrame.clear();
            }
            ++frames;
            if (!count || frames >= kMaxCountedFrames)
                break;
        }
        at += 8 + size + (size & 1);
    }
    if (count) {
        walk.info.frameCount = frames;
        walk.info.countedOnDisk = true;
    }
}

}  // namespace

RecordingInfo ProbeRecording(const std::string& path) {
    RecordingInfo info;
    FileReader file(path);
    if (!file.Opened()) {
        info.error = "cannot read " + path + ": " + std::strerror(file.Cause());
        return info;
    }
    uint8_t riff[12];
    if (!file.Read(0, riff, sizeof riff) || !IdIs(riff, "RIFF") || !IdIs(riff + 8, "AVI ")) {
        info.error = path + " is not an AVI file";
        return info;
    }
    Walk walk{file, info};
    // A cut-short file claims a RIFF size past its end; the file's real size bounds the walk.
    const int64_t end = std::min<int64_t>(8 + static_cast<int64_t>(U32(riff + 4)), file.Size());
    WalkChunks(walk, 12, end, 0);
    if (walk.moviStart < 0) {
        info.error = path + " holds no frames (no movi list)";
        return info;
    }
    if (info.frameCount == 0 && walk.streamLength != 0)
        info.frameCount = walk.streamLength;
    ReadFrames(walk, info.frameCount == 0);
    if (walk.scale != 0 && walk.rate != 0)
        info.fps = static_cast<double>(walk.rate) / walk.scale;
    else if (walk.microsPerFrame != 0)
        info.fps = 1e6 / walk.microsPerFrame;
    if (info.fps > 0)
        info.durationMs = std::llround(info.frameCount * 1000.0 / info.fps);
    if (info.firstFrame.empty()) {
        info.error = path + " holds no readable frame";
        return info;
    }
    info.ok = true;
    return info;
}

}  // namespace orvx::gallery
