#include "app/thumbnail_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/picture_files.h"

namespace kelvane::app {

QString DefaultThumbnailCache() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         "/kelvane/thumbnails";
}

QString ThumbnailCachePath(const QString& cache_dir, const QString& picture_path) {
  QFileInfo info(picture_path);
  QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) +
                   '\n' + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
  return cache_dir + "/" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex() + ".png";
}

QImage CachedThumbnail(const QString& cache_dir, const QString& picture_path) {
  QString cached = ThumbnailCachePath(cache_dir, picture_path);
  QImage image(cached);
  if (!image.isNull()) return image;
  image = ThumbnailOf(picture_path, kThumbnailSize);
  if (image.isNull()) return image;
  QDir().mkpath(cache_dir);
  // Written under a scratch name of its own and renamed, so that no reader
  // (nor another thread making the same thumbnail) sees half a file.
  // A light compression: encoding takes half the time of the default for a
  // file about a tenth larger.
  QSaveFile file(cached);
  if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG", 80)) file.commit();
  return image;
}

void EnsureThumbnailCached(const QString& cache_dir, const QString& picture_path) {
  if (!QFileInfo::exists(ThumbnailCachePath(cache_dir, picture_path)))
    CachedThumbnail(cache_dir, picture_path);
}

}  // namespace kelvane::app
