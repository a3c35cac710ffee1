// Picture files of the log in the picture folder: the file of a name (as
// written, else one differing only in letter case, as DOS names arrive),
// thumbnails, and the formats a web browser shows as they are.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kelvane::app {

// The full path of picture `name` in `dir`; empty when there is none.
QString PicturePath(const QString& dir, const QString& name);

// The picture scaled to fit `box` (never enlarged); a null image when the
// file cannot be read.
QImage ThumbnailOf(const QString& path, QSize box);

// The whole picture as PNG bytes; empty when the file cannot be read.
QByteArray PictureAsPng(const QString& path);

// True for the extensions a browser shows (JPEG, PNG, BMP, GIF).
bool BrowserShows(const QString& file_name);

// The image encoded in `format` ("JPG", "PNG"); empty when it cannot be.
QByteArray EncodedImage(const QImage& image, const char* format, int quality = -1);

}  // namespace kelvane::app
