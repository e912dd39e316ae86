// AviWriter: writes one recording as a RIFF AVI file (AVI 1.0 with an idx1 index) holding a
// single video stream of complete JPEG pictures.
//
// Layout: a 2048-byte header area, one "00db" chunk per frame (odd lengths padded with one
// zero byte), then the idx1 index written by Close. SetVideo writes a provisional header that
// claims the largest data list and no frames, so a file cut short still starts with a valid
// header (RepairAvi in avi_repair.h can finish it). Close replaces it with the exact header.
//
// Threads: an AviWriter has no locking of its own. Open, SetVideo, WriteFrame and Close may
// be called from any thread, but never two at once on the same writer; Recording
// (recording.h) is the thread-safe owner used by the capture paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"

namespace orvx {

// The largest file the writer produces: 2^32 - 1 - 16 MiB - 2048 bytes.
inline constexpr uint32_t kAviSizeLimit = 0xFEFFF7FF;

// Whether the file system of fd lets files have holes (ext4, XFS, Btrfs, tmpfs, F2FS,
// overlayfs): a recording there sets its index's room aside past its frames, where it takes
// only its own blocks (on FAT it would fill the whole gap).
bool FileSystemHasSparseFiles(int fd);

class AviWriter {
public:
    // Creates path (UTF-8) or opens an existing file without truncating it (Close cuts it to
    // its new length), and writes the 2048 zero bytes of the header area. nullptr when the
    // file cannot be opened, another writer holds it (errno EWOULDBLOCK) or the header area
    // cannot be written.
    //
    // In use: a writer holds an exclusive advisory lock (flock) on its file from Open or
    // CreateNew until Close or its end, so another process can tell a recording being written
    // from one left over by a crash (RepairAvi and CheckAvi, avi_repair.h).
    static std::unique_ptr<AviWriter> Open(const std::string& path);

    // Creates a new file at wantedPath, never replacing one (on a clash "_2", "_3", ... go
    // before the extension, see unique_file.h), and writes the header area. *createdPath gets
    // the name used. nullptr with *failure set ("cannot create <path>: <strerror>", or "cannot
    // write the header of ...") when no file could be created or its header area not written;
    // a file created but not written is removed again.
    static std::unique_ptr<AviWriter> CreateNew(const std::string& wantedPath,
                                                std::string* createdPath, Outcome* failure);

    // Stores the stream's parameters and writes the provisional header. compressor is a
    // four-character code such as "MJPG" (longer codes are cut, shorter ones zero-padded).
    // 0, or -1 when the header could not be written (the writer stays usable).
    int SetVideo(int32_t width, int32_t height, double fps, const char* compressor);

    // Appends one frame as a chunk. 0, or -1 when it would take the file past the size limit
    // (see HasRoomFor) or the chunk could not be written; a failed frame is not counted, its
    // index entry is taken back and the next frame is written in its place. Every index entry
    // carries the key-frame flag: each picture of the stream stands alone.
    //
    // Room for the index: before a frame is written, the file's blocks for it and for the
    // index that would follow it are reserved (fallocate, the file's length unchanged). When
    // the disk has no room for both, the frame is refused (-1, LastError ENOSPC) and Close
    // still writes the index of the frames before it. File systems that cannot reserve blocks
    // are written without the reservation.
    int WriteFrame(const void* data, uint32_t length);

    // Repeats the last frame count times: empty "00db" chunks, which players take as the
    // frame before shown again for one frame's time each; the index lists them without the
    // key-frame flag. Keeps a file's length in time right across a pause of the camera.
    // 0, or -1 when no frame was written yet, they would take the file past the size limit
    // or they could not be written (nothing of them is counted then).
    int RepeatLastFrame(uint32_t count);

    // The frame rate the final header declares (Close); the provisional header keeps the one
    // given to SetVideo.
    void SetFinalFrameRate(double fps) { finalFps_ = fps; }

    // errno of the last write that failed (EIO when the system gave none); 0 before any.
    int LastError() const { return lastError_; }

    // True when the file no longer has a name in the file system (it was deleted while open):
    // whatever is written from then on is lost when the file is closed.
    bool FileRemoved() const;

    // True when a frame of length bytes still fits under the size limit, the index that
    // Close will write included.
    bool HasRoomFor(uint32_t length) const;

    // Writes the index and the final header, cuts the file to its length and releases the
    // writer. 0, or -1 when the index or the final header could not be written (the file
    // handle is closed either way); *error, when given, gets the errno behind a -1 (0 on
    // success). Without room for the index the final header says so (no has-index flag) and
    // the file still plays; without room for the header the provisional one stays and
    // RepairAvi can finish the file. nullptr -> 0.
    static int Close(std::unique_ptr<AviWriter> writer, int* error = nullptr);

    // Frame chunks in the file, repeats included (what the header counts), and the pictures
    // among them.
    uint32_t FrameCount() const { return static_cast<uint32_t>(index_.size()); }
    uint32_t PictureCount() const { return FrameCount() - repeats_; }
    // Offset at which the next chunk will be written (2048 for a fresh file).
    uint32_t Position() const { return position_; }

    // Test seam: lowers the size limit of this writer so that the limit can be reached without
    // writing 4 GB. Values above kAviSizeLimit are clamped to it.
    void SetSizeLimitForTesting(uint32_t limit);

    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // One idx1 entry as stored in the file: chunk id, flags, absolute chunk offset, length.
    struct IndexEntry {
        char chunkId[4];
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };

private:
    explicit AviWriter(int fd);
    int WriteChunk(const char (&id)[4], const void* data, uint32_t length);
    int FinishFile();
    // Makes sure the disk holds room for the index after chunkBytes more bytes of chunks
    // holding chunks more index entries: set aside past the frames where the file system has
    // sparse files, else the file's blocks up to its end with the index. false with lastError_
    // ENOSPC or EDQUOT when the disk has no room for them.
    bool ReserveRoomFor(uint32_t chunkBytes, size_t chunks);
    // 1 when indexBytes are set aside, 0 (lastError_ set) when the disk has no room for them,
    // -1 when the file system refuses for another reason.
    int SetRoomAside(uint64_t indexBytes);
    void GiveBackRoomAside();
    // Makes sure the file's blocks up to end are allocated (beyond its length, which stays).
    bool ReserveThrough(uint64_t end);
    // Where the file would end, its index included, after chunkBytes more bytes of chunks
    // holding chunks more index entries.
    uint64_t EndWithIndexAfter(uint32_t chunkBytes, size_t chunks) const;
    // The index chunk's bytes once chunks more entries are in it.
    uint64_t IndexBytesAfter(size_t chunks) const;

    int fd_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double fps_ = 0.0;
    double finalFps_ = 0.0;
    int lastError_ = 0;
    char compressor_[5] = {0, 0, 0, 0, 0};
    uint32_t position_ = 0;
    uint32_t sizeLimit_ = kAviSizeLimit;
    uint32_t repeats_ = 0;        // empty chunks among the index entries
    uint64_t reservedEnd_ = 0;    // the file's blocks are allocated up to here
    bool reserving_ = true;       // false when the file system cannot reserve blocks
    bool asideFirst_ = false;     // the index's room is set aside (sparse files), see SetRoomAside
    uint64_t asideReserved_ = 0;  // bytes set aside for the index
    std::vector<IndexEntry> index_;
};

}  // namespace orvx
