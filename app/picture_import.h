// Import of received pictures, such as those an SSTV decoder saves into its
// folder: the user picks files or a whole folder; the pictures not yet in
// the log are offered with their thumbnails; each one chosen is copied into
// the picture folder under a name made from its date and time (see
// logbook/import_names.h) and gets a new record with "RECEIVED <date and
// time>" in Remarks and the chosen category, ready for the call to be typed.
// The copy and the record are one step (app/picture_record.h).
//
// Watch mode: while it is on, every new picture that appears in the last
// folder imported from is offered the same way once it is complete
// (app/folder_watch.h).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace kelvane::app {

class FolderWatch;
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
  FolderWatch* Watch() const { return watch_; }
  bool Watching() const { return watch_ != nullptr; }
  QString WatchedFolder() const { return folder_; }

 private:
  QStringList NotYetInLog(const QStringList& files);
  bool ImportOne(const QString& path, const QString& category, QString* failure);

  TForm1* form_;
  QString folder_;  // the folder imported from last
  FolderWatch* watch_ = nullptr;
  bool busy_ = false;
};

}  // namespace kelvane::app
