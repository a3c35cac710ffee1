// Import of received pictures, such as those an SSTV decoder saves into its
// folder: the user picks files or a whole folder; the pictures not yet in
// the log are offered with their thumbnails; each one chosen is copied into
// the picture folder under a name made from its date and time (see
// logbook/import_names.h) and gets a new record with "RECEIVED <date and
// time>" in Remarks and the chosen category, ready for the call to be typed.
// The copy and the record are one step (app/picture_record.h).
//
// Watch mode: while it is on, every new picture that appears in the last
// folder imported from is offered the same way (QFileSystemWatcher).
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;

namespace kelvane::app {

class TForm1;

class PictureImport : public QObject {
  Q_OBJECT
 public:
  explicit PictureImport(TForm1* form);

  // The commands: pick files, pick a folder.
  void ImportFilesClick();
  void ImportFolderClick();
  // Offers the pictures among `files` that are not yet in the log and
  // imports those chosen; returns how many records were added.
  int Import(const QStringList& files);
  int ImportFolder(const QString& dir);

  // Watch mode over the last folder imported from (or `dir` when given).
  void SetWatching(bool on, const QString& dir = {});
  bool Watching() const { return watcher_ != nullptr; }
  QString WatchedFolder() const { return folder_; }

 private:
  QStringList NotYetInLog(const QStringList& files);
  bool ImportOne(const QString& path, const QString& category, QString* failure);
  void FolderChanged();

  TForm1* form_;
  QString folder_;      // the folder imported from last
  QSet<QString> seen_;  // files of the watched folder already offered
  QFileSystemWatcher* watcher_ = nullptr;
  bool busy_ = false;
};

}  // namespace kelvane::app
