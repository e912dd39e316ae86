// CHttpMjpegData: the client of a WiFi inspection camera's HTTP interface.
//
//   orvx::CHttpMjpegData camera;                       // ORVX_CAMERA_URL or the fixed address
//   camera.SetFrameSink([](const uint8_t* jpeg, size_t n) { ... });
//   if (camera.LoadCameraInfo()) camera.Restart();     // pictures flow into the sink
//
// Control requests (ProbeCamera, LoadCameraInfo, SetResolution, SelectResolution, SetWifi) run
// on the calling thread and block it until the reply is in or the request's time limit is over
// (2 s for getInfo, 1 s for the others). Never call them on the user-interface thread.
//
// The picture stream runs on a worker thread started by Restart. The worker cuts each JPEG
// picture out of the stream (JpegCutter) and hands it off, in this order: a synchronous call
// of the frame sink, then the recording step (when a recording runs), then the snapshot step
// (when a snapshot is pending). The worker does not reconnect by itself.
//
// Stop and the hand-off (the contract every sink must keep):
//  - After Stop (or Restart, or the destructor) returns, no sink call starts and no frame is
//    recorded or written as a snapshot by the stream that was stopped.
//  - The worker holds a private hand-off lock for the whole of one hand-off. Stop takes that
//    lock, so it waits for a hand-off in progress to end, except when Stop is called from
//    inside the sink on the worker itself (it then returns at once; the worker hands nothing
//    more off and ends after the sink returns).
//  - Hence a sink must never wait for a thread that may call Stop, Restart or the destructor,
//    other than through a HandOffTicket:
//    BeginHandOff() inside the sink, pass the ticket to the other thread, AwaitHandOff(ticket).
//    Stop cancels a ticket that has not been claimed, so AwaitHandOff returns and Stop never
//    waits for a worker blocked on the calling thread. The other thread calls Claim() before
//    touching the bytes (false: the hand-off was cancelled, the bytes are gone, drop it) and
//    Complete() when done with them; it must not call Stop between Claim and Complete.
//  - The bytes given to the sink are valid only during the call.
//  - Stop never waits for the transfer: a worker blocked in the network notices the stop at
//    libcurl's next write or progress callback (at most about a second on a stalled stream)
//    and ends by itself. Restart after Stop starts a new transfer at once.
//
// Threads: one owner thread (the viewer's user-interface thread) calls Restart, Stop,
// StartRecording, StopRecording, RequestSnapshot and SetFrameSink; the control requests may run
// on any other threads at the same time. All members may be called from any thread; the
// object itself must outlive every call into it (a detached worker keeps only what it shares).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/failure.h"
#include "base/hand_over.h"
#include "base/video_format.h"
#include "media/orientation.h"
#include "media/recording_status.h"
#include "media/snapshot_result.h"
#include "wifi/camera_request.h"
#include "wifi/thread_util.h"

namespace orvx {

// One frame handed from the worker to another thread that the sink waits for (see above):
// Claim() false means Stop cancelled the hand-off and the bytes are no longer valid.
using HandOffTicket = HandOver;

class CHttpMjpegData : public KetLib::ThreadUtil {
public:
    // Called synchronously on the worker thread with one complete JPEG picture: the exact bytes
    // from its start marker's 0xFF through its end marker's 0xD9. Must not throw.
    using FrameSink = std::function<void(const uint8_t* data, size_t length)>;

    // baseUrl: "http://host:port" without a trailing slash; DefaultCameraUrl() when omitted.
    CHttpMjpegData();
    explicit CHttpMjpegData(std::string baseUrl);
    // Stops the worker (as Stop) and finalises a running recording.
    ~CHttpMjpegData() override;

    void SetBaseUrl(std::string baseUrl);
    std::string BaseUrl() const;

    // Replaces the frame sink (an empty function drops the pictures); the next hand-off uses
    // it. Never waits for a hand-off; any thread, also from inside the sink.
    void SetFrameSink(FrameSink sink);

    // --- The stream -------------------------------------------------------------------------
    // Starts a worker when none runs (nothing in the viewer calls it).
    void Start() override;
    // Ends the running stream at once (see the contract above). Nothing when none runs.
    void Stop() override;
    // The stream transfer on the calling thread: returns when the camera closes the stream, the
    // connection fails or Stop is called. Empties the receive buffer first.
    void Run() override;
    // Stop, then a new worker that runs the stream at once.
    virtual void Restart();
    // True while a worker's transfer runs (a stopped worker still winding down is not counted).
    bool IsStreaming() const;
    // Waits until every worker of this object, also stopped ones still leaving the network,
    // has ended; true when they have within limit. For a process about to end, so that no
    // worker is cut off mid-way at exit; the viewer never needs it. Not from inside the sink.
    bool WaitForWorkersToEnd(std::chrono::milliseconds limit);
    // Pictures handed off since construction, over all streams.
    uint64_t FramesHandedOff() const;
    // Bytes the cutter threw away because a picture outgrew JpegCutter::kMaxBufferedBytes.
    uint64_t BytesDropped() const;

    // --- Hand-off to another thread (see the contract above) ---------------------------------
    // Only inside the sink, on the worker. The ticket is already cancelled when Stop has run.
    std::shared_ptr<HandOffTicket> BeginHandOff();
    // Only inside the sink, on the worker: waits until the receiver completes or Stop cancels.
    bool AwaitHandOff(const std::shared_ptr<HandOffTicket>& ticket);

    // --- Recording and snapshot (owner thread) -----------------------------------------------
    // Finalises a running recording first, then creates path at once (never replacing a file:
    // "_2", "_3", ... go before the extension on a clash), so a folder that cannot take it is
    // told now, with its cause. Every following picture is recorded unchanged (or turned, see
    // SetOrientation); the header declares the first picture's own size (m_width x m_height,
    // swapped by a quarter turn, until one came), and the rate m_resolutions gives for
    // m_width x m_height until one is measured. A frame that cannot be written ends the
    // recording and RecordingState() keeps why.
    Outcome BeginRecording(const std::u16string& path);
    // BeginRecording without the cause: 0, or -1 when no recording runs.
    int StartRecording(const std::u16string& path);
    // Finalises the recording; no frame is written to it once this returns. Returns 0.
    int StopRecording();
    bool IsRecording() const;
    // Every file written, frames written and dropped, and the failure that ended it early.
    RecordingStatus RecordingState() const;
    std::u16string RecordingFile() const;  // "" when not recording
    // How the recording and snapshots turn the pictures from the next one on (the frame sink
    // always gets the camera's own bytes; the live view turns what it draws). Turned pictures
    // are lossless where their size allows (media/jpeg_transform.h) and the recording's
    // header gives the turned size; a picture that cannot be turned is kept as it came, said
    // once on standard error. Upright (the default): every byte as the camera sent it.
    void SetOrientation(Orientation orientation);
    PictureTurn Turn() const;
    // The next complete picture is written byte for byte (turned, see SetOrientation) to path,
    // or to "<stem>_2<ext>", ... when path exists (a snapshot never replaces a file).
    // LastSnapshot() tells how it ended.
    // Returns 0.
    int RequestSnapshot(const std::u16string& path);
    bool IsSnapshotPending() const;
    // The file written for the last finished request, or why none was ("cannot create ...").
    SnapshotResult LastSnapshot() const;
    // Why the last stream ended on its own (connection refused, HTTP status, ...); nullopt when
    // it was stopped, when the camera ended it normally, or while it runs.
    Outcome LastStreamFailure() const;

    // --- Control requests (any thread but the user-interface thread) ------------------------
    // Each takes an optional `why`, filled when the request fails: the libcurl failure or HTTP
    // status of PerformCameraRequest ("cannot reach the camera at <url>: Connection refused"),
    // or what was wrong with the reply.
    //
    // True when the camera answers getInfo with at least one resolution.
    bool ProbeCamera(Failure* why = nullptr) const;
    // Empties m_resolutions, asks the camera, fills m_resolutions (and m_width, m_height from
    // the current entry). True when at least one entry was made.
    bool LoadCameraInfo(Failure* why = nullptr);
    // The camera's "result" (0 accepted), or -1 when there is no usable reply (then *why).
    int32_t SetResolution(int32_t width, int32_t height, Failure* why = nullptr);
    // Switches the camera to the entry of m_resolutions with that label; nothing is sent for a
    // label that is not there. On success m_width, m_height become the entry's size.
    void SelectResolution(const std::u16string& label);
    // Sends the new WiFi name and password (percent-encoded where a character would change the
    // URL). True when the camera accepted them. The password is never logged, and a failure
    // names the camera's address, not the request.
    bool SetWifi(const std::u16string& name, const std::u16string& password,
                 Failure* why = nullptr);
    // A copy of m_resolutions taken under its lock; any thread.
    FormatMap Resolutions() const;

    // Label -> resolution, in label order. Written only by LoadCameraInfo under a private lock.
    // The viewer reads it directly while the thread that ran LoadCameraInfo waits for it (the
    // synchronous WM_FORMATS_READY); every other reader uses Resolutions().
    FormatMap m_resolutions;
    // The camera's current picture size; 0 until known. Written by LoadCameraInfo and
    // SelectResolution, read when a recording starts.
    std::atomic<int32_t> m_width{0};
    std::atomic<int32_t> m_height{0};

    // libcurl write function of the control requests: appends to the std::string at sink.
    // Returns 0 (which makes libcurl fail the request) once the reply passes kMaxReplyBytes.
    static size_t OnReplyData(char* data, size_t size, size_t count, void* sink);

    // Implementation details, opaque outside http_mjpeg_data.cpp.
    struct Shared;
    struct Worker;

private:
    static void RunStream(const std::shared_ptr<Shared>& shared,
                          const std::shared_ptr<Worker>& worker);
    std::shared_ptr<Worker> NewWorkerLocked();
    void StopLocked(std::unique_lock<std::mutex>& lock);

    std::shared_ptr<Shared> shared_;       // also held by every worker
    mutable std::mutex resolutionsMutex_;  // guards m_resolutions
};

}  // namespace orvx
