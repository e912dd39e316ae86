// Recording: one running recording, shared by its owner thread (Begin, Stop) and one producer
// thread (WriteFrame, CountDroppedFrame). Compressor "MJPG".
//
//   Recording recording;
//   if (Outcome failed = recording.Begin(u"/videos/x.avi", 640, 480)) ...failed->Message()...
//   recording.WriteFrame(jpeg, length);   // producer thread, per picture
//   recording.Stop();
//   RecordingStatus status = recording.Status();  // files, frames written, dropped, failure
//
// Thread-safe: every member may be called from any thread. A private lock is held around
// each frame write, Begin and Stop, so a frame write never overlaps Stop or the release of
// the writer.
//
// Files. Begin never replaces a file: on a clash "_2", "_3", ... go before the extension. A
// recording goes on in a new file ("part", named from the local time like any recording, in the
// same folder) when the current one reaches the AVI size limit, and when the size of the
// pictures changes (one file holds one frame size). Status().files lists every file written.
//
// Frame size. The header declares the size of the pictures themselves, read from their frame
// header (SOF): the size given to Begin is replaced by that of the first picture, and a picture
// without a readable frame header goes into the current file as it is.
//
// Frame rate. The final header of each file declares the rate measured over its frames (frame
// intervals over the time from its first to its last frame). The provisional header declares
// the camera's own rate (given to Begin; 16 frames per second when it is not known) at first,
// the rate measured so far from one second into the file on (brought up to date every
// second), and in a later part the rate measured over the parts before: a file cut short plays
// at the speed it was taken once repaired. A file of fewer than two frames declares the rate
// measured before it, else the camera's, else 16.
//
// Pauses. When the camera sends nothing for a second or more (and at least four frame
// intervals), the next frame shows it: the last frame is repeated in the file (empty chunks,
// AviWriter::RepeatLastFrame) for the time of the pause at the rate measured so far, so the
// file plays in real time across stalls. At most ten minutes of a pause are kept (24 bytes per
// repeated frame); a longer pause plays as ten minutes. Repeats count as frames in the headers,
// not in Status() or FramesWritten(), which count pictures. A burst of frames that seems to
// come at thousands a second gets at most 144000 repeats for a pause.
//
// Failures. A frame that cannot be written (no space, an I/O error, the file deleted while
// recording) ends the recording at once: the file is finalised with every frame written so far,
// Status() keeps the cause, and every later WriteFrame is refused. The same holds when the next
// part cannot be created. Each recording ends with one summary line on standard error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/failure.h"
#include "media/avi_writer.h"
#include "media/recording_status.h"

namespace orvx {

class Recording {
public:
    using Clock = std::chrono::steady_clock;

    Recording();
    ~Recording();  // finalises a running recording
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Stops a running recording first. Creates path (or "<stem>_2<ext>", ... when it exists)
    // and writes the provisional header for a width x height stream (0 x 0 when not known yet:
    // the first picture gives it). cameraFps, when the camera tells its rate (above 0), is what
    // the provisional header declares until a rate is measured. The failure ("cannot create
    // <path>: <strerror>") leaves the recording off with Status().failure set.
    Outcome Begin(const std::u16string& path, int32_t width, int32_t height,
                  double cameraFps = 0.0);
    // Begin without the cause: true when recording.
    bool Start(const std::u16string& path, int32_t width, int32_t height);

    // Appends one JPEG picture. false when not recording, or when the frame was not written:
    // too large for any file (the recording goes on), or a write failure (the recording has
    // ended, see above). A frame received while recording and not written is counted as
    // dropped, the one whose write ended the recording included.
    bool WriteFrame(const uint8_t* data, size_t length);

    // A frame the producer received but could not hand to WriteFrame (encoding failed, queue
    // full). Counted while recording; nothing otherwise.
    void CountDroppedFrame();

    // Finalises the file (final header and index). Nothing when not recording.
    void Stop();

    // What this recording wrote and why it ended; kept after Stop until the next Begin.
    RecordingStatus Status() const;

    bool IsRecording() const;
    std::u16string Path() const;     // current file ("" when not recording)
    uint32_t FramesWritten() const;  // in the current file

    // Test seams. The size limit given to every file this recording opens from now on (and to
    // the running one); 0 restores kAviSizeLimit. The clock that times the frames (nullptr:
    // the steady clock).
    void SetSizeLimitForTesting(uint32_t limit);
    void SetClockForTesting(std::function<Clock::time_point()> clock);

private:
    Outcome OpenFileLocked(const std::u16string& wantedPath);
    bool WriteFrameLocked(const uint8_t* data, size_t length);
    bool StartNextPartLocked();
    bool AdoptPictureSizeLocked(const uint8_t* data, size_t length);
    void FinishFileLocked();
    double ProvisionalFpsLocked() const;
    double FileFpsLocked() const;
    void KeepPauseLocked(Clock::time_point now);
    bool RemovalDueLocked(Clock::time_point now);
    void UpdateProvisionalRateLocked(Clock::time_point now);
    void EndLocked(Outcome failure);
    Clock::time_point NowLocked() const;

    mutable std::mutex lock_;
    std::unique_ptr<AviWriter> writer_;         // guarded by lock_
    std::u16string path_;                       // guarded by lock_
    int32_t width_ = 0;                         // guarded by lock_
    int32_t height_ = 0;                        // guarded by lock_
    uint32_t sizeLimit_ = kAviSizeLimit;        // guarded by lock_
    std::function<Clock::time_point()> clock_;  // guarded by lock_

    // The current file's first and last frame times (for its measured rate).
    Clock::time_point firstFrameAt_{};      // guarded by lock_
    Clock::time_point lastFrameAt_{};       // guarded by lock_
    Clock::time_point rateUpdatedAt_{};     // guarded by lock_; the provisional rate's last update
    Clock::time_point removalCheckedAt_{};  // guarded by lock_; when the file was last looked for
    double declaredFps_ = 0.0;              // guarded by lock_; the current provisional header's
    double cameraFps_ = 0.0;                // guarded by lock_; as given to Begin (0: not known)
    double measuredFps_ = 0.0;  // guarded by lock_; over the frames so far (0: not yet known)
    double pauseSecondsNotKept_ = 0.0;  // guarded by lock_; of the current file's pauses

    // This recording as a whole, for Status() and the summary line.
    RecordingStatus status_;       // guarded by lock_
    uint64_t framesReceived_ = 0;  // guarded by lock_
    uint64_t bytesWritten_ = 0;    // guarded by lock_
    Clock::time_point beganAt_{};  // guarded by lock_
};

}  // namespace orvx
