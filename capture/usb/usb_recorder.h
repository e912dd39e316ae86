// UsbRecorder: the frame path of a USB recording, from the capture graph's streaming thread to
// the recording file (the target's writer, usb_recording_target.h).
//
//   streaming thread --Submit--> written at once from the camera's buffer (MJPEG, disk keeping up)
//                             \-> bounded queue --> worker threads (trim or encode)
//                                                   --> written in capture order
//
// MJPEG frames are the camera's own pictures: each is cut after its end marker (cameras pad
// their buffers) and written byte for byte; nothing is decoded or encoded. Unless they are to
// be turned, they go down straight from the camera's buffer on the streaming thread while
// nothing waits before them, as a plain capture-to-file graph writes: no copy, no hand-over.
// The first write that takes longer than a frame interval (a slow or busy disk) ends that for
// the recording: from then on they are copied out of the camera's buffer, so the camera gets
// its buffer back at once, and wait for the workers' next look a few times a second (or until
// a handful are waiting): a wake-up for every frame costs as much as the frame's copy and
// write together. Raw frames (YUY2,
// I420, NV12, ...) are JPEG-encoded straight from their YUV planes on a small pool of worker
// threads; whichever worker holds the next frame in capture order writes it, so the file gets
// every frame in the order it was captured.
//
// Every frame handed over is either written or counted as dropped: by a full queue (the
// workers fell behind) or by a failed encode (or a buffer that is no JPEG picture). Pictures
// are never dropped for being small. End waits for the frames handed over before it stops.
//
// Turned recordings (SetTurn): each picture, copied or encoded, is turned on the worker
// (media/jpeg_transform.h: lossless where its size allows, else re-encoded at quality 100), so
// the file's header, which follows the pictures' frame headers, gives the turned size. A
// picture that cannot be turned is written as the camera sent it (a frame is never lost for
// it; a picture of another size goes into a file of its own) and said once per recording on
// standard error. With no turn the pictures are stored exactly as before.
//
// The file itself is the target's writer (recording.h): a new file when the pictures' size
// changes (their frame header decides, for encoded frames too), the cause kept when a write
// fails (this recorder then clears the target's recording flag), the frames counted, and one
// summary line on standard error when the recording ends.
//
// Threads: Begin, End and the destructor on the owner thread; Submit on the streaming thread;
// Status and SetTurn on any thread.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.h"
#include "capture/usb/usb_recording_target.h"
#include "media/jpeg_encoder.h"
#include "media/orientation.h"
#include "media/recording_status.h"

namespace orvx {

class UsbRecorder {
public:
    // target: the recording flag and file this recorder sets and writes; they outlive it.
    explicit UsbRecorder(UsbRecordingTarget target);
    // Ends a recording still running (as End) and joins the workers.
    ~UsbRecorder();
    UsbRecorder(const UsbRecorder&) = delete;
    UsbRecorder& operator=(const UsbRecorder&) = delete;

    // Ends a running recording, then begins the recording into path for a width x height
    // stream (cameraFps: the camera's rate, 0 when not known; see Recording::Begin) and sets
    // the target's recording flag. The failure (with errno text) when the file cannot be
    // created, or when the size is not positive; then nothing records.
    Outcome Begin(const std::u16string& path, int32_t width, int32_t height,
                  double cameraFps = 0.0);

    // Streaming thread: one frame for the recording (the caller checked the target's recording
    // flag). Takes over the sample's reference. Waits for nothing but the frame's own write
    // while the disk keeps up (see above).
    void Submit(GstSample* sample);
    // Streaming thread: writes an MJPEG picture straight from the camera's buffer when Submit
    // would (no turn, nothing waiting, the disk keeping up, the buffer not flagged damaged),
    // without making a sample of it; false when it did not, and the caller submits it. The
    // caller keeps its reference.
    bool WriteAtOnce(GstBuffer* picture);

    // Waits until the frames handed over are written (a few seconds at most), then ends the
    // recording (UsbRecordingTarget::Stop) and prints its summary line. Nothing when no
    // recording was begun.
    void End();

    RecordingStatus Status() const;

    // How the pictures of frames submitted from now on are turned (None: stored unchanged).
    void SetTurn(PictureTurn turn) { turn_.store(turn); }
    PictureTurn Turn() const { return turn_.load(); }

    // A write that takes longer than limit counts as slow (for a disk that cannot be made slow
    // here; zero: every write). Any thread, before Begin.
    void SetSlowWriteForTesting(std::chrono::nanoseconds limit);

private:
    struct Job {
        uint64_t sequence = 0;
        uint64_t session = 0;  // the recording it belongs to
        GstSample* sample = nullptr;
        JpegBuffer picture;          // raw frames: the encoded picture (empty: it failed)
        std::vector<uint8_t> bytes;  // MJPEG: the camera's picture up to its end marker
        bool isJpeg = false;
        bool prepared = false;                 // copied or encoded; nothing left but the write
        PictureTurn turn = PictureTurn::None;  // as set when the frame was submitted
        bool turned = false;                   // bytes holds the turned picture
        int32_t width = 0;
        int32_t height = 0;
    };

    void StartWorkers();
    void StopWorkers();
    void Work(bool looksRegularly);
    void WaitForWorkLocked(std::unique_lock<std::mutex>& guard, bool looksRegularly);
    bool WorkDueLocked() const;
    void TakeAndWritePendingLocked(std::unique_lock<std::mutex>& guard);
    void Prepare(Job& job);
    void WriteInOrder(Job& job);
    void WriteInOrder(const Job& job, const uint8_t* data, size_t size);
    void DrainLocked(std::unique_lock<std::mutex>& guard);
    void TurnPicture(Job& job);
    bool TryWriteAtOnce(GstBuffer* picture);
    void WriteCameraPicture(GstBuffer* picture, uint64_t session);

    const UsbRecordingTarget target_;
    mutable std::mutex lock_;
    std::condition_variable workAvailable_;
    std::condition_variable drained_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;

    // Guarded by lock_.
    std::deque<Job> pending_;
    std::map<uint64_t, Job> finished_;  // prepared, waiting for their turn
    uint64_t nextSequence_ = 0;         // given to the next submitted frame
    uint64_t nextToWrite_ = 0;
    uint64_t session_ = 0;                // counts recordings begun
    size_t inRecorder_ = 0;               // submitted and not yet written or dropped
    bool writing_ = false;                // one worker writes at a time
    bool begun_ = false;                  // a recording was begun and not ended yet
    bool draining_ = false;               // End waits for the frames handed over
    uint64_t unreportedDrops_ = 0;        // dropped here, not yet counted by the recording
    Outcome startFailure_;                // a recording that could not start for want of a size
    bool turnFailureSaid_ = false;        // the recording's first picture that could not be turned
    std::chrono::nanoseconds slowWrite_;  // a write that takes longer sends the rest to the workers
    bool writesAtOnce_ = true;  // the disk keeps up: pictures go down from the camera's buffer

    std::atomic<PictureTurn> turn_{PictureTurn::None};
};

}  // namespace orvx
