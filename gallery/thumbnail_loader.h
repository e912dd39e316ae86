// ThumbnailLoader: fills in the thumbnails of a gallery in the background, so the page shows
// at once and the pictures arrive one by one.
//
// Threads: the owner (the UI thread in the program) constructs, starts and destroys the loader.
// Its workers (named "orvx-thumbs") take the items in the order given and call `ready` on
// their own thread with each result; `ready` must hand the result over (a queued call) and not
// block on the owner thread. After Stop (or the destructor) returns, no worker runs and
// `ready` is not called again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "gallery/media_scan.h"
#include "gallery/thumbnail.h"
#include "gallery/thumbnail_cache.h"

namespace orvx::gallery {

class ThumbnailLoader {
public:
    using Ready = std::function<void(size_t index, Thumbnail thumbnail)>;

    // workers 0 picks one per processor core, at most 4.
    ThumbnailLoader(ThumbnailCache cache, Ready ready, int workers = 0);
    ~ThumbnailLoader();
    ThumbnailLoader(const ThumbnailLoader&) = delete;
    ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

    // Starts on items (index = position in the vector). Call once.
    void Start(std::vector<MediaItem> items);
    // Moves index to the front of the waiting items (the page asks for what is on screen).
    void Prefer(size_t index);
    // Asks the workers to stop and joins them. Items not yet done are dropped.
    void Stop();
    // Items whose `ready` call has returned.
    size_t Done() const { return done_.load(); }

private:
    void Work();

    ThumbnailCache cache_;
    Ready ready_;
    int workerCount_;
    std::vector<MediaItem> items_;
    std::mutex lock_;  // guards next_, preferred_, taken_
    std::vector<size_t> preferred_;
    std::vector<bool> taken_;
    size_t next_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> done_{0};
    std::vector<std::thread> workers_;
};

}  // namespace orvx::gallery
