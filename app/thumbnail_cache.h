// The gallery's thumbnails on disk: one PNG file per picture in the cache
// folder, named by a digest of the picture's path, size and modification
// time, so a changed or moved picture gets a new thumbnail and an unchanged
// one is never decoded again. Safe to call from several threads at once.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kelvane::app {

// The largest size of a thumbnail (the picture's shape is kept).
inline constexpr QSize kThumbnailSize(160, 120);

// The user's cache folder for thumbnails.
QString DefaultThumbnailCache();
// The cache file of a picture's thumbnail in `cache_dir`.
QString ThumbnailCachePath(const QString& cache_dir, const QString& picture_path);
// The thumbnail from the cache, made (and stored) when missing or stale; a
// null image when the picture cannot be read.
QImage CachedThumbnail(const QString& cache_dir, const QString& picture_path);
// Makes the cache file when it is missing, without reading it back.
void EnsureThumbnailCached(const QString& cache_dir, const QString& picture_path);

}  // namespace kelvane::app
