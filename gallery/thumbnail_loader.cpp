/*
 * Runs a fixed number of threads over one item list. Each worker takes an item under lock_, most
 * recently preferred first, then in list order. It marks the item taken so no other worker repeats
 * it, and builds the thumbnail outside the lock.
 */
#include "gallery/thumbnail_loader.h"

#include <algorithm>

#include "base/named_thread.h"

namespace orvx::gallery {

ThumbnailLoader::ThumbnailLoader(ThumbnailCache cache, Ready ready, int workers)
    : cache_(std::move(cache)), ready_(std::move(ready)) {
    if (workers <= 0)
        workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    workerCount_ = workers;
}

ThumbnailLoader::~ThumbnailLoader() {
    Stop();
}

void ThumbnailLoader::Start(std::vector<MediaItem> items) {
    items_ = std::move(items);
    taken_.assign(items_.size(), false);
    // Never more workers than items, but always at least one; with no items, that worker finds
    // nothing and returns.
    const int count =
        std::min<int>(workerCount_, static_cast<int>(std::max<size_t>(items_.size(), 1)));
    for (int i = 0; i < count; ++i) {
        workers_.push_back(StartNamedThread("orvx-thumbs", [this] { Work(); }));
    }
}

void ThumbnailLoader::Prefer(size_t index) {
    std::lock_guard guard(lock_);
    if (index < taken_.size() && !taken_[index])
        preferred_.push_back(index);
}

void ThumbnailLoader::Stop() {
    stop_ = true;
    for (std::thread& worker : workers_) {
        if (worker.joinable())
            worker.join();
    }
    workers_.clear();
}

void ThumbnailLoader::Work() {
    while (!stop_) {
        size_t index = items_.size();
        {
            std::lock_guard guard(lock_);
            // Newest preference first: what the user scrolled to last is what they look at.
            while (!preferred_.empty() && index == items_.size()) {
                // Preferences act as a stack; taken or repeated indexes are popped and skipped.
                const size_t wanted = preferred_.back();
                preferred_.pop_back();
                if (!taken_[wanted])
                    index = wanted;
            }
            while (index == items_.size() && next_ < items_.size()) {
                if (!taken_[next_])
                    index = next_;
                ++next_;
            }
            if (index == items_.size())
                return;
            taken_[index] = true;
        }
        Thumbnail thumbnail = CachedThumbnail(cache_, items_[index]);
        // A thumbnail finished after Stop is dropped instead of being passed to ready_.
        if (stop_)
            return;
        ready_(index, std::move(thumbnail));
        ++done_;
    }
}

}  // namespace orvx::gallery
