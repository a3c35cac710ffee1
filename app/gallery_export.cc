/*
 * Writes a gallery folder from log entries. ExportGallery makes the subfolders, then writes a
 * thumbnail and a picture for each entry whose picture can be read, collects a GalleryItem for
 * every entry, and writes index.html from them last. The first failed read or write ends the
 * export and leaves the files written so far in place. Failed and ReadFailed set the message and
 * return false, so their result can be returned directly.
 */
#include "app/gallery_export.h"

#include <QDir>
#include <QFileInfo>

#include "app/picture_files.h"
#include "engine/base/errors.h"
#include "logbook/file_output.h"
#include "logbook/gallery_page.h"

namespace kelvane::app {
namespace {

const QSize kThumbBox(200, 150);

bool Failed(QString* error, const QString& path, uint16_t code) {
  *error = QString::fromStdString(logbook::WriteFailure(path.toStdString(), code));
  return false;
}

bool ReadFailed(QString* error, const QString& path, uint16_t code) {
  *error = QString("cannot read %1: %2 (Error # %3)")
               .arg(path, QString::fromStdString(ErrorMessage(code)))
               .arg(code);
  return false;
}

}  // namespace

bool ExportGallery(const std::vector<logbook::LogEntry>& entries, const QString& pictures_dir,
                   const QString& out_dir, QString* error, int* missing) {
  if (missing) *missing = 0;
  QDir out(out_dir);
  // A path that does not exist yet is accepted, as mkpath below creates it along with the
  // subfolders.
  if (QFileInfo(out_dir).exists() && !QFileInfo(out_dir).isDir()) {
    *error = QString("%1 is a file; give a folder for the gallery").arg(out_dir);
    return false;
  }
  for (const char* sub : {"thumbs", "pictures"}) {
    if (!out.mkpath(sub)) {
      *error = QString("cannot make the folder %1").arg(out.filePath(sub));
      return false;
    }
  }
  std::vector<logbook::GalleryItem> items;
  for (const logbook::LogEntry& e : entries) {
    logbook::GalleryItem item;
    item.entry = e;
    QString name = QString::fromStdString(e.pixname);
    QString source = PicturePath(pictures_dir, name);
    QImage thumb = source.isEmpty() ? QImage() : ThumbnailOf(source, kThumbBox);
    // Entries that name no picture are not counted: of three entries, one without a name, one with
    // its file gone and one readable, missing becomes 1 and the page still gets three items.
    if (thumb.isNull() && !name.isEmpty() && missing) ++*missing;
    if (!thumb.isNull()) {
      QString file_name = QFileInfo(source).fileName();
      // Keeps the picture's own extension, so A.BMP and A.PNG get separate thumbnails, A.BMP.jpg
      // and A.PNG.jpg.
      QString thumb_rel = "thumbs/" + file_name + ".jpg";
      uint16_t rc = logbook::WriteWholeFile(out.filePath(thumb_rel).toStdString(),
                                            EncodedImage(thumb, "JPG", 85).toStdString());
      if (rc) return Failed(error, out.filePath(thumb_rel), rc);
      QString picture_rel = "pictures/" + file_name;
      std::string bytes;
      if (uint16_t read = logbook::ReadWholeFile(source.toStdString(), &bytes))
        return ReadFailed(error, source, read);
      rc = logbook::WriteWholeFile(out.filePath(picture_rel).toStdString(), bytes);
      // Skipped when the copy failed, so its code is not overwritten. Otherwise picture_rel
      // changes before the second write, and the error below names whichever file failed.
      if (rc == 0 && !BrowserShows(file_name)) {
        // A format browsers cannot show is linked as PNG beside the original.
        picture_rel += ".png";
        rc = logbook::WriteWholeFile(out.filePath(picture_rel).toStdString(),
                                     PictureAsPng(source).toStdString());
      }
      if (rc) return Failed(error, out.filePath(picture_rel), rc);
      item.thumbnail = thumb_rel.toStdString();
      item.picture = picture_rel.toStdString();
      // The thumbnail's real size goes to the page, not that of kThumbBox.
      item.thumb_width = thumb.width();
      item.thumb_height = thumb.height();
    }
    items.push_back(std::move(item));
  }
  std::string page = logbook::GalleryPage(items, "Kelvane: received SSTV pictures");
  QString index = out.filePath("index.html");
  if (uint16_t rc = logbook::WriteWholeFile(index.toStdString(), page))
    return Failed(error, index, rc);
  return true;
}

}  // namespace kelvane::app
