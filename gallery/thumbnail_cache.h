// The per-user cache of gallery thumbnails: one small file per media file version under
// $XDG_CACHE_HOME/orvx/thumbnails/ (default ~/.cache/orvx/thumbnails/), named by the SHA-256 of
// the media file's path, size and modification time, so an edited or replaced file gets a new
// thumbnail and an old entry is never shown for it. Entries are written through a temporary
// file and a rename (a torn entry cannot be read as a thumbnail); a damaged entry is treated as
// missing. Pictures that could not be decoded are not cached.
//
// Any thread; the cache has no state besides its folder, so several workers may share it.
#pragma once

#include <string>

#include "gallery/media_scan.h"
#include "gallery/thumbnail.h"

namespace orvx::gallery {

// $XDG_CACHE_HOME/orvx/thumbnails when XDG_CACHE_HOME is absolute, else
// $HOME/.cache/orvx/thumbnails; "" without either.
std::string DefaultThumbnailFolder();

class ThumbnailCache {
public:
    // folder "" disables the cache (Load misses, Store does nothing).
    explicit ThumbnailCache(std::string folder);

    const std::string& Folder() const { return folder_; }
    std::string EntryPath(const MediaItem& item) const;

    // True and out filled when a readable entry exists.
    bool Load(const MediaItem& item, Thumbnail* out) const;
    // Writes an entry for a decoded thumbnail; false with error on failure (the gallery goes
    // on without the cache).
    bool Store(const MediaItem& item, const Thumbnail& thumbnail, std::string* error) const;

private:
    std::string folder_;
};

// The thumbnail of an item, from the cache when it has one, else decoded and stored.
Thumbnail CachedThumbnail(const ThumbnailCache& cache, const MediaItem& item);

}  // namespace orvx::gallery
