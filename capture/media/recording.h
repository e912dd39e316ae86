// Recording: one running recording, shared by its owner thread (Start, Stop) and one producer
// thread (WriteFrame). It declares 16 frames per second and the compressor "MJPG".
//
// Thread-safe: every member may be called from any thread. A private lock is held around
// each frame write, Start and Stop, so a frame write never overlaps Stop or the release of
// the writer.
//
// When the file reaches the AVI size limit it is finalised and the recording goes on in a new
// file in the same folder, named from the local time like any recording (RecordingPath). If
// that name is taken (two files within one millisecond), the next free millisecond is used.
// If the new file cannot be opened, the recording ends there (IsRecording() turns false).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "capture/media/avi_writer.h"

namespace orvx {

class Recording {
public:
    Recording();
    ~Recording();  // finalises a running recording
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Stops a running recording first. Opens path and writes the provisional header for a
    // width x height stream. false (and not recording) when the file cannot be opened.
    bool Start(const std::u16string& path, int32_t width, int32_t height);

    // Appends one JPEG picture. false when not recording, or when the frame could not be
    // written (the recording goes on). At the size limit it rolls over to a new file first.
    bool WriteFrame(const uint8_t* data, size_t length);

    // Finalises the file (final header and index). Nothing when not recording.
    void Stop();

    bool IsRecording() const;
    std::u16string Path() const;     // current file ("" when not recording)
    uint32_t FramesWritten() const;  // in the current file

    // Test seam: the size limit given to every file this recording opens from now on (and to
    // the running one). 0 restores kAviSizeLimit.
    void SetSizeLimitForTesting(uint32_t limit);

private:
    bool OpenFileLocked(const std::u16string& path);
    bool RollOverLocked();

    mutable std::mutex lock_;
    std::unique_ptr<AviWriter> writer_;   // guarded by lock_
    std::u16string path_;                 // guarded by lock_
    int32_t width_ = 0;                   // guarded by lock_
    int32_t height_ = 0;                  // guarded by lock_
    uint32_t sizeLimit_ = kAviSizeLimit;  // guarded by lock_
};

}  // namespace orvx
