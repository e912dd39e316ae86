#include "media/avi_writer.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "base/unique_file.h"
#include "base/write_all.h"
#include "media/avi_layout.h"

namespace orvx {

namespace {

static_assert(sizeof(AviWriter::IndexEntry) == avi::kIndexEntryBytes,
              "index entries are written to the file as they are in memory");
static_assert(std::endian::native == std::endian::little,
              "the file's numbers are little-endian and written from memory");

// The index grows in steps of 4096 entries (64 KiB), so a frame rarely allocates.
constexpr size_t kIndexGrowthEntries = 4096;

// The file's blocks are reserved ahead of the frames in steps of this size, so that the
// reservation costs one call per megabyte written, not one per frame.
constexpr uint64_t kReserveStepBytes = 1 << 20;

// On file systems with sparse files the index's room is set aside here instead, past the
// largest file a recording may reach, where no frame is ever written: frames written into
// blocks reserved ahead of them take the file system's slow path for preallocated blocks
// (ext4 maps them page by page), which costs a sixth of a recording's processor time. The
// room grows by 4096 entries at a time.
constexpr uint64_t kAsideOffset = uint64_t{1} << 32;
static_assert(kAsideOffset > kAviSizeLimit, "frames never reach the room set aside");
constexpr uint64_t kAsideStepBytes = uint64_t{kIndexGrowthEntries} * avi::kIndexEntryBytes;

int FallocateRetrying(int fd, int mode, uint64_t offset, uint64_t length) {
    int result;
    do {
        result = ::fallocate(fd, mode, off_t(offset), off_t(length));
    } while (result != 0 && errno == EINTR);
    return result;
}

// Writes all of the vectors at offset, resuming after short writes and EINTR.
bool WriteVectorsAt(int fd, iovec* vectors, int count, off_t offset) {
    while (count > 0) {
        const ssize_t written = ::pwritev(fd, vectors, count, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;  // no progress and no error: never loop on it
        if (written <= 0)
            return false;
        offset += written;
        auto rest = static_cast<size_t>(written);
        while (count > 0 && rest >= vectors->iov_len) {
            rest -= vectors->iov_len;
            ++vectors;
            --count;
        }
        if (count > 0) {
            vectors->iov_base = static_cast<uint8_t*>(vectors->iov_base) + rest;
            vectors->iov_len -= rest;
        }
    }
    return true;
}

// The writer's mark on its file, seen by every other process (and every other open of the
// file): an exclusive lock on the open file, released when the file is closed or the process
// ends however it ends. A repair leaves a file alone while anyone holds it (avi_repair.h).
// File systems that know no locks (some network ones) are written without the mark.
bool HoldWhileWriting(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        return errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL;
    }
}

// For a file this writer has just created (exclusively): whoever holds it can only be a check
// or a repair that looked at the empty file and lets go at once. Waits for that a little,
// then writes without the mark rather than not record at all.
void HoldNewFileWhileWriting(int fd) {
    constexpr int kTries = 100;  // 10 ms apart: one second at most
    for (int i = 0; i < kTries; ++i) {
        if (HoldWhileWriting(fd))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

bool FileSystemHasSparseFiles(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

AviWriter::AviWriter(int fd)
    : fd_(fd), position_(avi::kHeaderBytes), asideFirst_(FileSystemHasSparseFiles(fd)) {}

AviWriter::~AviWriter() {
    // Reached without Close only when an owner drops the writer (or the process is being torn
    // down): the file keeps its provisional header, which RepairAvi can finish.
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<AviWriter> AviWriter::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    if (!HoldWhileWriting(fd)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    std::unique_ptr<AviWriter> writer(new (std::nothrow) AviWriter(fd));
    if (!writer) {
        ::close(fd);
        return nullptr;
    }
    const avi::HeaderBytes placeholder{};
    if (!WriteAllAt(fd, placeholder.data(), placeholder.size(), 0))
        return nullptr;
    return writer;
}

std::unique_ptr<AviWriter> AviWriter::CreateNew(const std::string& wantedPath,
                                                std::string* createdPath, Outcome* failure) {
    UniqueFile file = CreateUniqueFile(wantedPath);
    if (file.failure) {
        *failure = std::move(file.failure);
        return nullptr;
    }
    HoldNewFileWhileWriting(file.fd);
    std::unique_ptr<AviWriter> writer(new (std::nothrow) AviWriter(file.fd));
    if (!writer) {
        ::close(file.fd);
        ::unlink(file.path.c_str());
        *failure = ErrnoFailure("create", file.path, ENOMEM);
        return nullptr;
    }
    const avi::HeaderBytes placeholder{};
    if (!WriteAllAt(file.fd, placeholder.data(), placeholder.size(), 0)) {
        *failure = ErrnoFailure("write the header of", file.path, errno);
        writer.reset();
        ::unlink(file.path.c_str());  // ours, and holding nothing
        return nullptr;
    }
    *createdPath = file.path;
    failure->reset();
    return writer;
}

bool AviWriter::FileRemoved() const {
    struct stat info {};
    return ::fstat(fd_, &info) == 0 && info.st_nlink == 0;
}

int AviWriter::SetVideo(int32_t width, int32_t height, double fps, const char* compressor) {
    width_ = width;
    height_ = height;
    fps_ = fps;
    finalFps_ = fps;
    std::memset(compressor_, 0, sizeof compressor_);
    if (compressor != nullptr)
        std::strncpy(compressor_, compressor, 4);

    avi::StreamInfo stream{width_, height_, fps_, {}};
    std::memcpy(stream.compressor, compressor_, 4);
    avi::HeaderBytes header;
    avi::BuildProvisionalHeader(stream, header);
    if (!WriteAllAt(fd_, header.data(), header.size(), 0)) {
        lastError_ = errno;
        return -1;
    }
    return 0;
}

bool AviWriter::HasRoomFor(uint32_t length) const {
    // The chunk header, the pad byte and the index chunk's header are covered by the two
    // spare index entries of the estimate.
    const uint64_t needed =
        uint64_t{position_} + length + uint64_t{avi::kIndexEntryBytes} * (index_.size() + 2);
    return needed <= sizeLimit_;
}

bool AviWriter::ReserveRoomFor(uint32_t chunkBytes, size_t chunks) {
    if (reserving_ && asideFirst_) {
        if (const int set = SetRoomAside(IndexBytesAfter(chunks)); set >= 0)
            return set == 1;
        // Refused for another reason (a limit on the file's size): reserved ahead instead.
        GiveBackRoomAside();
        asideFirst_ = false;
    }
    return ReserveThrough(EndWithIndexAfter(chunkBytes, chunks));
}

int AviWriter::SetRoomAside(uint64_t indexBytes) {
    if (indexBytes <= asideReserved_)
        return 1;
    for (const uint64_t target : {indexBytes + kAsideStepBytes, indexBytes}) {
        if (FallocateRetrying(fd_, FALLOC_FL_KEEP_SIZE, kAsideOffset, target) == 0) {
            asideReserved_ = target;
            return 1;
        }
        if (errno != ENOSPC && errno != EDQUOT)
            return -1;
    }
    lastError_ = errno;
    return 0;
}

void AviWriter::GiveBackRoomAside() {
    if (asideReserved_ == 0)
        return;
    if (FallocateRetrying(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, kAsideOffset,
                          asideReserved_) != 0) {
        // Cutting the file at its end gives the blocks past it back as well.
        while (::ftruncate(fd_, position_) != 0 && errno == EINTR) {
        }
    }
    asideReserved_ = 0;
}

bool AviWriter::ReserveThrough(uint64_t end) {
    if (!reserving_ || end <= reservedEnd_)
        return true;
    const uint64_t generous = std::min<uint64_t>(end + kReserveStepBytes, sizeLimit_);
    for (const uint64_t target : {std::max(generous, end), end}) {
        const int result =
            FallocateRetrying(fd_, FALLOC_FL_KEEP_SIZE, position_, target - position_);
        if (result == 0) {
            reservedEnd_ = target;
            return true;
        }
        if (errno != ENOSPC && errno != EDQUOT)
            break;
    }
    if (errno == ENOSPC || errno == EDQUOT) {
        lastError_ = errno;
        return false;
    }
    // The file system cannot reserve (EOPNOTSUPP and the like): frames are written as they
    // come, and the index gets whatever room is left when the file is closed.
    reserving_ = false;
    return true;
}

uint64_t AviWriter::IndexBytesAfter(size_t chunks) const {
    return 8 + uint64_t{avi::kIndexEntryBytes} * (index_.size() + chunks);
}

uint64_t AviWriter::EndWithIndexAfter(uint32_t chunkBytes, size_t chunks) const {
    return uint64_t{position_} + chunkBytes + IndexBytesAfter(chunks);
}

int AviWriter::WriteFrame(const void* data, uint32_t length) {
    if (data == nullptr && length != 0)
        return -1;
    if (!HasRoomFor(length))
        return -1;
    // The frame goes down only with room for the index behind it: a full disk ends the
    // recording one frame early rather than leave the file without its index.
    if (!ReserveRoomFor(8 + length + (length & 1u), 1))
        return -1;
    if (index_.size() == index_.capacity()) {
        try {
            index_.reserve(index_.capacity() + kIndexGrowthEntries);
        } catch (const std::bad_alloc&) {
            lastError_ = ENOMEM;
            return -1;
        }
    }
    IndexEntry entry{};
    std::memcpy(entry.chunkId, avi::kFrameChunkId, 4);
    entry.flags = avi::kIndexKeyFrame;
    entry.offset = position_;
    entry.size = length;
    index_.push_back(entry);
    if (WriteChunk(avi::kFrameChunkId, data, length) != 0) {
        // The next frame is written over the failed chunk, so its entry must not stay behind.
        index_.pop_back();
        return -1;
    }
    return 0;
}

int AviWriter::RepeatLastFrame(uint32_t count) {
    if (count == 0)
        return 0;
    if (index_.empty())
        return -1;  // nothing to repeat
    const uint64_t chunkBytes = uint64_t{8} * count;
    if (uint64_t{position_} + chunkBytes +
            uint64_t{avi::kIndexEntryBytes} * (index_.size() + count + 2) >
        sizeLimit_) {
        return -1;
    }
    if (!ReserveRoomFor(static_cast<uint32_t>(chunkBytes), count))
        return -1;
    std::vector<uint8_t> chunks;
    try {
        index_.reserve(index_.size() + count);
        chunks.resize(size_t(chunkBytes));
    } catch (const std::bad_alloc&) {
        lastError_ = ENOMEM;
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(chunks.data() + size_t{i} * 8, avi::kFrameChunkId, 4);  // size 0
    if (!WriteAllAt(fd_, chunks.data(), chunks.size(), position_)) {
        lastError_ = errno != 0 ? errno : EIO;
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        IndexEntry entry{};
        std::memcpy(entry.chunkId, avi::kFrameChunkId, 4);
        entry.offset = position_ + i * 8;
        index_.push_back(entry);  // no key-frame flag: the chunk holds no picture
    }
    position_ += static_cast<uint32_t>(chunkBytes);
    repeats_ += count;
    return 0;
}

int AviWriter::WriteChunk(const char (&id)[4], const void* data, uint32_t length) {
    uint8_t header[8];
    std::memcpy(header, id, 4);
    avi::PutU32(header + 4, length);
    uint8_t pad = 0;
    iovec vectors[3] = {
        {header, sizeof header}, {const_cast<void*>(data), length}, {&pad, length & 1u}};
    const int count = (length & 1u) != 0 ? 3 : 2;
    if (!WriteVectorsAt(fd_, vectors, count, position_)) {
        lastError_ = errno != 0 ? errno : EIO;
        return -1;
    }
    position_ += 8 + length + (length & 1u);
    return 0;
}

int AviWriter::FinishFile() {
    // A chunk that failed half-way left bytes past position_. With the index's room reserved
    // behind the frames the index is written over them (cutting first would give the
    // reservation back); else they are given back first, and so is the room set aside, so that
    // the index takes those blocks.
    GiveBackRoomAside();
    if (!reserving_ || reservedEnd_ < EndWithIndexAfter(0, 0)) {
        if (::ftruncate(fd_, position_) != 0)
            lastError_ = errno;
    }
    const uint32_t moviSize = position_ - avi::kMoviFourccOffset;
    const uint32_t frameCount = FrameCount();
    const bool indexWritten =
        WriteChunk(avi::kIndexChunkId, index_.data(),
                   static_cast<uint32_t>(index_.size() * avi::kIndexEntryBytes)) == 0;

    avi::StreamInfo stream{width_, height_, finalFps_, {}};
    std::memcpy(stream.compressor, compressor_, 4);
    avi::HeaderBytes header;
    avi::BuildFinalHeader(stream, frameCount, position_ - 8, moviSize, indexWritten, header);
    bool ok = indexWritten;
    // The index goes down before the header: a file cut short between the two still has its
    // provisional header, and RepairAvi stops at the index chunk.
    if (!WriteAllAt(fd_, header.data(), header.size(), 0)) {
        lastError_ = errno;
        ok = false;
    }
    if (::ftruncate(fd_, position_) != 0) {
        lastError_ = errno;
        ok = false;
    }
    return ok ? 0 : -1;
}

int AviWriter::Close(std::unique_ptr<AviWriter> writer, int* error) {
    if (!writer)
        return 0;
    int result = writer->FinishFile();
    // close reports a write-back error (NFS, some FUSE file systems) that no write did.
    if (::close(writer->fd_) != 0) {
        writer->lastError_ = errno;
        result = -1;
    }
    writer->fd_ = -1;
    if (error != nullptr)
        *error = result == 0 ? 0 : (writer->lastError_ != 0 ? writer->lastError_ : EIO);
    return result;
}

void AviWriter::SetSizeLimitForTesting(uint32_t limit) {
    sizeLimit_ = std::min(limit, kAviSizeLimit);
}

}  // namespace orvx
