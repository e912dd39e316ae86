#include "media/avi_repair.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/write_all.h"
#include "media/avi_layout.h"
#include "media/avi_writer.h"

namespace orvx {

namespace {

constexpr uint32_t kChunkHeaderBytes = 8;
constexpr size_t kIndexEntriesPerRead = 4096;

struct FrameChunk {
    uint32_t offset;
    uint32_t size;
};

// The frame chunks found between the header and a limit, in file order.
struct ChunkWalk {
    std::vector<FrameChunk> frames;    // repeats (empty chunks) included
    uint32_t pictures = 0;             // the chunks that hold data
    uint64_t end = avi::kHeaderBytes;  // just past the last complete chunk (pad included)
    std::string stop;                  // why the walk ended before the limit; "" when it did not
};

std::string ChunkIdText(const uint8_t* id) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(id[i]);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

// Walks "00db" chunks from the end of the header up to limit. fileSize bounds the data: a chunk
// whose bytes do not all lie below fileSize is incomplete. The missing pad byte of a last odd
// chunk does not make it incomplete (its data is whole).
ChunkWalk WalkFrameChunks(int fd, uint64_t limit, uint64_t fileSize) {
    ChunkWalk walk;
    uint64_t at = avi::kHeaderBytes;
    while (at < limit) {
        uint8_t header[kChunkHeaderBytes];
        if (at + kChunkHeaderBytes > fileSize ||
            !avi::ReadAllAt(fd, header, sizeof header, off_t(at))) {
            walk.stop = "the chunk header at offset " + std::to_string(at) + " is cut short";
            break;
        }
        if (std::memcmp(header, avi::kFrameChunkId, 4) != 0) {
            walk.stop = "chunk '" + ChunkIdText(header) + "' at offset " + std::to_string(at) +
                        " is not a video frame";
            break;
        }
        const uint32_t size = avi::ReadU32(header + 4);
        if (at + kChunkHeaderBytes + size > fileSize) {
            walk.stop = "the frame chunk at offset " + std::to_string(at) + " is cut short (" +
                        std::to_string(size) + " bytes announced, " +
                        std::to_string(fileSize - at - kChunkHeaderBytes) + " present)";
            break;
        }
        const uint64_t next = at + kChunkHeaderBytes + size + (size & 1u);
        // Keeps every offset and the final file (index included) inside the size limit.
        if (next + avi::kIndexEntryBytes * (walk.frames.size() + 2) > kAviSizeLimit) {
            walk.stop =
                "the frame chunk at offset " + std::to_string(at) + " goes past the size limit";
            break;
        }
        walk.frames.push_back({static_cast<uint32_t>(at), size});
        walk.pictures += size != 0 ? 1 : 0;
        walk.end = next;
        at = next;
    }
    return walk;
}

// Compares the idx1 chunk at offset with the frames; "" when they agree.
std::string CompareIndex(int fd, uint64_t offset, uint64_t fileSize,
                         const std::vector<FrameChunk>& frames) {
    uint8_t header[kChunkHeaderBytes];
    if (offset + kChunkHeaderBytes > fileSize || !avi::ReadAllAt(fd, header, 8, off_t(offset)) ||
        std::memcmp(header, avi::kIndexChunkId, 4) != 0) {
        return "no idx1 chunk after the movi list (offset " + std::to_string(offset) + ")";
    }
    const uint32_t size = avi::ReadU32(header + 4);
    const uint64_t expected = uint64_t{avi::kIndexEntryBytes} * frames.size();
    if (size != expected) {
        return "the index lists " + std::to_string(size / avi::kIndexEntryBytes) +
               " entries, the movi list holds " + std::to_string(frames.size()) + " frames";
    }
    if (offset + kChunkHeaderBytes + size > fileSize)
        return "the index is cut short";
    std::vector<uint8_t> block(kIndexEntriesPerRead * avi::kIndexEntryBytes);
    for (size_t first = 0; first < frames.size(); first += kIndexEntriesPerRead) {
        const size_t count = std::min(kIndexEntriesPerRead, frames.size() - first);
        const uint64_t at = offset + kChunkHeaderBytes + first * avi::kIndexEntryBytes;
        if (!avi::ReadAllAt(fd, block.data(), count * avi::kIndexEntryBytes, off_t(at))) {
            return "the index cannot be read";
        }
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* e = block.data() + i * avi::kIndexEntryBytes;
            const FrameChunk& f = frames[first + i];
            if (std::memcmp(e, avi::kFrameChunkId, 4) != 0 || avi::ReadU32(e + 8) != f.offset ||
                avi::ReadU32(e + 12) != f.size) {
                return "index entry " + std::to_string(first + i) + " (offset " +
                       std::to_string(avi::ReadU32(e + 8)) + ", size " +
                       std::to_string(avi::ReadU32(e + 12)) + ") does not match the chunk at " +
                       std::to_string(f.offset) + " of " + std::to_string(f.size) + " bytes";
            }
        }
    }
    return {};
}

// Header, chunks and index of a finalised file; "" when they agree.
std::string CheckFinalised(int fd, const avi::ParsedHeader& h, uint64_t fileSize,
                           uint32_t& pictures, uint32_t& repeats) {
    const ChunkWalk walk =
        WalkFrameChunks(fd, uint64_t{avi::kMoviFourccOffset} + h.moviSize, fileSize);
    const auto frames = static_cast<uint32_t>(walk.frames.size());
    pictures = walk.pictures;
    repeats = frames - walk.pictures;
    if (uint64_t{h.riffSize} + 8 != fileSize) {
        return "the RIFF size says " + std::to_string(uint64_t{h.riffSize} + 8) +
               " bytes, the file has " + std::to_string(fileSize);
    }
    const uint64_t moviEnd = uint64_t{avi::kMoviFourccOffset} + h.moviSize;
    if (moviEnd > fileSize)
        return "the movi list ends past the end of the file";
    if (!walk.stop.empty())
        return walk.stop;
    if (walk.end != moviEnd)
        return "the last frame chunk does not end where the movi list ends";
    if (h.totalFrames != frames || h.streamLength != frames) {
        return "the header counts " + std::to_string(h.totalFrames) + " frames (stream length " +
               std::to_string(h.streamLength) + "), the movi list holds " + std::to_string(frames);
    }
    if ((h.avihFlags & avi::kFlagHasIndex) == 0) {
        return "the header says the file has no index (it could not be written)";
    }
    return CompareIndex(fd, moviEnd, fileSize, walk.frames);
}

std::string CodecText(const char (&code)[4]) {
    std::string text(code, 4);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// An open file with its size and parsed header.
struct OpenedAvi {
    int fd = -1;
    uint64_t size = 0;
    avi::ParsedHeader header;
    std::string error;
    ~OpenedAvi() {
        if (fd >= 0)
            ::close(fd);
    }
};

bool OpenAvi(const std::string& path, int flags, OpenedAvi& file) {
    file.fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (file.fd < 0) {
        file.error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        file.error = "not a regular file";
        return false;
    }
    file.size = static_cast<uint64_t>(info.st_size);
    avi::HeaderBytes bytes{};
    if (file.size < avi::kHeaderBytes || !avi::ReadAllAt(file.fd, bytes.data(), bytes.size(), 0)) {
        file.error = "the file is shorter than the 2048-byte header (" + std::to_string(file.size) +
                     " bytes)";
        return false;
    }
    file.header = avi::ParseHeader(bytes);
    if (!file.header.valid) {
        file.error = file.header.problem;
        return false;
    }
    return true;
}

// True when a writer holds the file (AviWriter's lock). exclusive keeps the file locked for
// this caller (released when it is closed) so that no writer can open it meanwhile; else the
// lock is given back at once. A file system without locks has no writer this can see.
bool HeldByAWriter(int fd, bool exclusive) {
    for (;;) {
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            if (!exclusive)
                ::flock(fd, LOCK_UN);
            return false;
        }
        if (errno != EINTR)
            return errno == EWOULDBLOCK;
    }
}

constexpr const char* kBeingWritten =
    "the recording is still being written (a recorder holds it open)";

// A torn final header may hold only one of the two sizes; either marks a file to repair.
bool IsProvisional(const avi::ParsedHeader& h) {
    return h.riffSize == avi::kProvisionalLength || h.moviSize == avi::kProvisionalLength;
}

// The chunks of a final header written without its index (the has-index flag clear): the
// walk must end exactly where the header's movi list and RIFF size end, and hold as many
// frames as the header counts; else walk.stop says why the file is not one of those.
// An index cut short after the movi list (a disk that filled up while it was appended) is
// written again.
ChunkWalk MissingIndexWalk(int fd, const avi::ParsedHeader& h, uint64_t fileSize) {
    const uint64_t moviEnd = uint64_t{avi::kMoviFourccOffset} + h.moviSize;
    ChunkWalk walk = WalkFrameChunks(fd, moviEnd, fileSize);
    bool endsWithTheMoviList = moviEnd == fileSize;
    uint8_t after[4];
    if (moviEnd < fileSize && moviEnd + sizeof after <= fileSize &&
        avi::ReadAllAt(fd, after, sizeof after, off_t(moviEnd))) {
        endsWithTheMoviList = std::memcmp(after, avi::kIndexChunkId, 4) == 0;
    }
    if (walk.stop.empty() &&
        (walk.end != moviEnd || uint64_t{h.riffSize} + 8 != moviEnd || !endsWithTheMoviList ||
         h.totalFrames != walk.frames.size() || h.streamLength != walk.frames.size())) {
        walk.stop = "the header does not describe the chunks";
    }
    return walk;
}

// The idx1 chunk (header and entries) for the walked frames. Empty chunks (a repeated frame)
// carry no key-frame flag: there is no picture in them to start from.
std::vector<uint8_t> BuildIndexChunk(const ChunkWalk& walk) {
    const uint32_t frames = static_cast<uint32_t>(walk.frames.size());
    std::vector<uint8_t> index(kChunkHeaderBytes + size_t{avi::kIndexEntryBytes} * frames);
    std::memcpy(index.data(), avi::kIndexChunkId, 4);
    avi::PutU32(index.data() + 4, frames * avi::kIndexEntryBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t* e = index.data() + kChunkHeaderBytes + size_t{i} * avi::kIndexEntryBytes;
        std::memcpy(e, avi::kFrameChunkId, 4);
        avi::PutU32(e + 4, walk.frames[i].size != 0 ? avi::kIndexKeyFrame : 0);
        avi::PutU32(e + 8, walk.frames[i].offset);
        avi::PutU32(e + 12, walk.frames[i].size);
    }
    return index;
}

// What a repair changes, kept so that a repair that cannot finish puts the file back as it
// was: its length and the bytes the index is written over (an incomplete last chunk).
struct UndoRecord {
    uint64_t size = 0;
    uint64_t overwrittenAt = 0;
    std::vector<uint8_t> overwritten;
};

// Reserves the file's blocks up to end before anything is written, so that a full disk stops
// the repair before it has changed a byte. errno is set on failure; the file keeps its length.
bool ReserveUpTo(int fd, uint64_t fileSize, uint64_t end) {
    if (end <= fileSize)
        return true;
    const int error = ::posix_fallocate(fd, off_t(fileSize), off_t(end - fileSize));
    if (error == 0)
        return true;
    // Some file systems keep what they managed to allocate: the file gets its length back.
    while (::ftruncate(fd, off_t(fileSize)) != 0 && errno == EINTR) {
    }
    errno = error;
    return false;
}

void PutBack(int fd, const UndoRecord& undo) {
    const int error = errno;
    if (!undo.overwritten.empty())
        WriteAllAt(fd, undo.overwritten.data(), undo.overwritten.size(), off_t(undo.overwrittenAt));
    while (::ftruncate(fd, off_t(undo.size)) != 0 && errno == EINTR) {
    }
    ::fsync(fd);
    errno = error;
}

// Writes the index after the walked chunks, cuts the file there and puts the final header in
// place last. All or nothing: the space for the index is reserved first, and a failure before
// the file is cut puts the file back byte for byte; once it is cut (the index is on disk) the
// file holds its provisional header, its frames and the index, which a repair run again
// finishes. errno is set on failure.
bool FinishRecovered(int fd, const avi::ParsedHeader& h, const ChunkWalk& walk, uint64_t fileSize) {
    const uint32_t frames = static_cast<uint32_t>(walk.frames.size());
    const std::vector<uint8_t> index = BuildIndexChunk(walk);
    const uint64_t fileEnd = walk.end + index.size();
    UndoRecord undo;
    undo.size = fileSize;
    undo.overwrittenAt = walk.end;
    if (walk.end < fileSize) {
        undo.overwritten.resize(size_t(std::min(fileSize, fileEnd) - walk.end));
        if (!avi::ReadAllAt(fd, undo.overwritten.data(), undo.overwritten.size(),
                            off_t(walk.end))) {
            return false;
        }
    }
    if (!ReserveUpTo(fd, fileSize, fileEnd))
        return false;
    if (!WriteAllAt(fd, index.data(), index.size(), off_t(walk.end)) || ::fsync(fd) != 0) {
        PutBack(fd, undo);
        return false;
    }
    if (::ftruncate(fd, off_t(fileEnd)) != 0) {
        PutBack(fd, undo);
        return false;
    }
    avi::HeaderBytes header;
    avi::BuildFinalHeader(h.stream, frames, static_cast<uint32_t>(fileEnd - 8),
                          static_cast<uint32_t>(walk.end - avi::kMoviFourccOffset), true, header);
    return WriteAllAt(fd, header.data(), header.size(), 0) && ::fsync(fd) == 0;
}

}  // namespace

AviCheck CheckAvi(const std::string& path) {
    AviCheck check;
    OpenedAvi file;
    if (!OpenAvi(path, O_RDONLY, file)) {
        check.problem = file.error;
        return check;
    }
    const avi::ParsedHeader& h = file.header;
    check.recognised = true;
    check.beingWritten = HeldByAWriter(file.fd, false);
    check.fps = h.stream.fps;
    check.width = h.stream.width;
    check.height = h.stream.height;
    check.codec = CodecText(h.stream.compressor);
    if (IsProvisional(h)) {
        const ChunkWalk walk = WalkFrameChunks(file.fd, file.size, file.size);
        check.frames = walk.pictures;
        check.repeats = static_cast<uint32_t>(walk.frames.size()) - walk.pictures;
        check.problem = check.beingWritten
                            ? std::string(kBeingWritten) + "; " + std::to_string(check.frames) +
                                  " complete frames so far"
                            : "the recording was not finalised (provisional header, no index); " +
                                  std::to_string(check.frames) +
                                  " complete frames can be recovered";
        return check;
    }
    check.finalised = true;
    check.problem = CheckFinalised(file.fd, h, file.size, check.frames, check.repeats);
    check.consistent = check.problem.empty();
    return check;
}

AviRepair RepairAvi(const std::string& path) {
    AviRepair result;
    OpenedAvi file;
    if (!OpenAvi(path, O_RDWR, file)) {
        result.error = file.error;
        return result;
    }
    if (HeldByAWriter(file.fd, true)) {
        result.error = std::string(kBeingWritten) + "; left untouched";
        return result;
    }
    if (!IsProvisional(file.header) && (file.header.avihFlags & avi::kFlagHasIndex) == 0) {
        // Finalised when the disk was full: every frame is in place, only the index is missing.
        const ChunkWalk walk = MissingIndexWalk(file.fd, file.header, file.size);
        if (walk.stop.empty()) {
            if (!FinishRecovered(file.fd, file.header, walk, file.size)) {
                result.error =
                    std::string("cannot write the index and header: ") + std::strerror(errno);
                return result;
            }
            result.ok = true;
            result.framesRecovered = walk.pictures;
            return result;
        }
    }
    if (!IsProvisional(file.header)) {
        result.wasFinalised = true;
        uint32_t repeats = 0;
        const std::string problem =
            CheckFinalised(file.fd, file.header, file.size, result.framesRecovered, repeats);
        result.ok = problem.empty();
        if (!result.ok)
            result.error = "the file is finalised but " + problem + "; left untouched";
        return result;
    }
    const ChunkWalk walk = WalkFrameChunks(file.fd, file.size, file.size);
    if (!FinishRecovered(file.fd, file.header, walk, file.size)) {
        result.error = std::string("cannot write the index and header: ") + std::strerror(errno);
        return result;
    }
    result.ok = true;
    result.framesRecovered = walk.pictures;
    return result;
}

}  // namespace orvx
