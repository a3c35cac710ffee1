/*
 * Finds a picture's file by name and turns pictures into thumbnails or encoded bytes; both readers
 * decode through ReadPictureFile, and a failure comes back as a null image or empty bytes.
 */
#include "app/picture_files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include "app/lead_bitmap.h"

namespace kelvane::app {

QString PicturePath(const QString& dir, const QString& name) {
  if (name.isEmpty()) return {};
  QDir d(dir);
  QString exact = d.filePath(name);
  if (QFileInfo(exact).isFile()) return exact;
  // The folder is listed only after the exact name has failed; the first entry equal but for case
  // wins.
  const QStringList files = d.entryList(QDir::Files);
  for (const QString& f : files)
    if (f.compare(name, Qt::CaseInsensitive) == 0) return d.filePath(f);
  return {};
}

QImage ThumbnailOf(const QString& path, QSize box) {
  LoadedPicture picture;
  if (!ReadPictureFile(path, picture)) return {};
  QImage image = picture.image;
  // A 640x480 picture in a 100x100 box becomes 100x75; one already within the box keeps its size.
  if (image.width() > box.width() || image.height() > box.height())
    image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(QImage::Format_RGB32);
}

QByteArray PictureAsPng(const QString& path) {
  LoadedPicture picture;
  if (!ReadPictureFile(path, picture)) return {};
  return EncodedImage(picture.image, "PNG");
}

bool BrowserShows(const QString& file_name) {
  static const QStringList shown = {"jpg", "jpeg", "jpe", "png", "bmp", "gif"};
  return shown.contains(QFileInfo(file_name).suffix().toLower());
}

QByteArray EncodedImage(const QImage& image, const char* format, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, format, quality)) return {};
  return bytes;
}

}  // namespace kelvane::app
