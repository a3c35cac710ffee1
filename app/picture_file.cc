#include "app/picture_file.h"

#include <QDir>
#include <QFileInfo>

namespace kelvane::app {

QString FindPictureFile(const QString& dir, const QString& name) {
  if (name.trimmed().isEmpty()) return {};
  QDir directory(dir);
  QString as_written = directory.filePath(name);
  if (QFileInfo(as_written).isFile()) return as_written;
  // A name with a directory part is looked up only as written.
  if (name.contains('/')) return {};
  for (const QString& entry : directory.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return directory.filePath(entry);
  return {};
}

}  // namespace kelvane::app
