/*
 * Brings picture files into the log from three sources, the file dialog, a folder and the folder
 * watcher, which all end in Import. Import drops the files the log already has, lets the user
 * choose among the rest and adds them one by one, so one failure does not stop the others. A
 * source file is recognized later by two marks that ImportOne leaves: the remark made from its
 * time and the digest of its bytes carried inside the copy. NotYetInLog must build both in the
 * same way. The flag busy_ admits one import at a time, and folder_ is shared by the dialogs and
 * the watcher.
 */
#include "app/picture_import.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <map>

#include "app/cp437.h"
#include "app/folder_watch.h"
#include "app/import_dialog.h"
#include "app/log_commands.h"
#include "app/log_entries.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/picture_files.h"
#include "app/picture_record.h"
#include "app/tz_edit.h"
#include "app/tz_grid.h"
#include "components/tz_dbf.h"
#include "logbook/file_output.h"
#include "logbook/import_names.h"
#include "logbook/picture_metadata.h"

namespace kelvane::app {
namespace {

const char kImportFilter[] = "Pictures|*.JPG;*.JPEG;*.BMP;*.PCX;*.PNG;*.TGA;*.TIF;*.TIFF;*.WPG";

// The hex text is also what ImportOne stores in the picture as its original. With another hash or
// another notation, pictures imported earlier would no longer match their source files.
QByteArray DigestOf(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), bytes.size()),
                                  QCryptographicHash::Sha256)
      .toHex();
}

QByteArray Digest(const QString& path) {
  std::string bytes;
  if (logbook::ReadWholeFile(path.toStdString(), &bytes) != 0) return {};
  return DigestOf(bytes);
}

// The digest of the file a log picture was imported from, when it says.
QByteArray OriginalOf(const QString& path) {
  // Empty when the file cannot be read or carries no record, as with a picture that was never
  // given one.
  std::string bytes;
  logbook::CarriedRecord carried;
  if (logbook::ReadWholeFile(path.toStdString(), &bytes) != 0 ||
      !logbook::ReadCarriedRecord(bytes, &carried))
    return {};
  return QByteArray::fromStdString(carried.original);
}

// Fractions of a second are dropped. The name, the remark and the later search all start from this
// value.
logbook::PictureTime TimeOf(const QDateTime& when) {
  QDate d = when.date();
  QTime t = when.time();
  return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

}  // namespace

PictureImport::PictureImport(TForm1* form) : QObject(form), form_(form) {}

void PictureImport::ImportFilesClick() {
  // The dialog opens in the folder used last, or in the picture folder the first time. Cancel
  // leaves folder_ as it was.
  QStringList files = AskOpenFiles(form_, "Import Pictures",
                                   folder_.isEmpty() ? form_->ProgramDir : folder_, kImportFilter);
  if (files.isEmpty()) return;
  folder_ = QFileInfo(files.front()).absolutePath();
  Import(files);
}

void PictureImport::ImportFolderClick() {
  QString dir =
      AskDirectory(form_, "Import Folder", folder_.isEmpty() ? form_->ProgramDir : folder_);
  if (!dir.isEmpty()) ImportFolder(dir);
}

int PictureImport::ImportFolder(const QString& dir) {
  folder_ = QDir(dir).absolutePath();
  QStringList files;
  // Subfolders are not entered. Files of every type are listed, since NotYetInLog drops those
  // without a picture extension.
  for (const QString& f : QDir(folder_).entryList(QDir::Files, QDir::Name))
    files << QDir(folder_).filePath(f);
  // A running watcher is moved to the new folder; when watching is off it stays off.
  if (watch_) SetWatching(true, folder_);
  return Import(files);
}

QStringList PictureImport::NotYetInLog(const QStringList& files) {
  // The pictures of the log by size; their digests only where a candidate
  // has the same size, so a big log is not read whole.
  // The pictures imported before carry their source's digest; they are
  // found by their remark, which names the source's time.
  std::multimap<qint64, QString> by_size;
  std::multimap<std::string, QString> by_remark;
  for (const logbook::LogEntry& e : ReadLogEntries(form_->TzDbf1()->OwnArea())) {
    QString path = PicturePath(form_->ProgramDir, QString::fromStdString(e.pixname));
    if (path.isEmpty()) continue;
    by_size.emplace(QFileInfo(path).size(), path);
    // rfind with position 0 tests only the start of the text. Several pictures can share one
    // remark, hence the multimap and the digest comparison below.
    if (e.rem.rfind("RECEIVED ", 0) == 0) by_remark.emplace(e.rem, path);
  }
  QStringList out;
  for (const QString& f : files) {
    QFileInfo info(f);
    if (!info.isFile() || logbook::PictureExtension(info.fileName().toStdString()).empty())
      continue;
    // A file of the picture folder is in the log already when a record
    // names it; elsewhere, when the log holds the same bytes.
    bool known = false;
    auto [from, to] = by_size.equal_range(info.size());
    // Worked out at most once for each file, when a log picture of equal size or equal remark
    // first calls for it; both loops use it. A file of 48000 bytes is compared only with log
    // pictures of exactly 48000 bytes.
    QByteArray digest;
    for (auto it = from; it != to && !known; ++it) {
      if (QFileInfo(it->second) == info) known = true;
      if (digest.isEmpty()) digest = Digest(f);
      known = known || Digest(it->second) == digest;
    }
    // The size test misses imported pictures, because the record embedded in the copy changes its
    // bytes. This search uses the remark ImportOne would write for the file, then compares the
    // digest of the source.
    auto [rfrom, rto] = by_remark.equal_range(logbook::ReceivedRemark(TimeOf(info.lastModified())));
    for (auto it = rfrom; it != rto && !known; ++it) {
      if (digest.isEmpty()) digest = Digest(f);
      known = OriginalOf(it->second) == digest;
    }
    if (!known) out << f;
  }
  return out;
}

int PictureImport::Import(const QStringList& files) {
  // The dialogs below run their own event loop, in which the watcher can call again. Every branch
  // must reach the reset at the end, or all later imports would return 0.
  if (busy_) return 0;
  busy_ = true;
  QStringList offered = NotYetInLog(files);
  int added = 0;
  if (!offered.isEmpty() && !logbook::DirectoryWritable(form_->ProgramDir.toStdString())) {
    // Told before the choice: no picture could be copied in.
    AskMessage(form_, QMessageBox::Warning, "Import Pictures",
               QString("The picture folder %1 cannot be written, so no picture can be imported "
                       "into it. You can choose another picture folder with Log > Picture Folder.")
                   .arg(form_->ProgramDir),
               QMessageBox::Ok);
  } else if (offered.isEmpty()) {
    AskMessage(form_, QMessageBox::Information, "Import Pictures",
               "There are no pictures to import that are not in the log already.", QMessageBox::Ok);
  } else {
    ImportChoice choice = AskImportChoice(form_, offered, TForm1::CategoryWords());
    QStringList failures;
    for (const QString& f : choice.files) {
      QString failure;
      // With five files chosen and one unreadable, four records are added and the message lists
      // one line.
      if (ImportOne(f, choice.category, &failure))
        ++added;
      else
        failures << failure;
    }
    // Done once after the loop, not for each picture. The focus is set last, after the picture has
    // been shown.
    if (added > 0) {
      form_->TzGrid1->TableChanged();
      form_->Commands->RecordsChanged();
      form_->ShowRecordCount();
      form_->BitBtn12Click();
      form_->TzEdit1->setFocus();
    }
    if (!failures.isEmpty())
      AskMessage(form_, QMessageBox::Warning, "Import Pictures",
                 "These pictures were not imported:\n" + failures.join('\n'), QMessageBox::Ok);
  }
  busy_ = false;
  return added;
}

bool PictureImport::ImportOne(const QString& path, const QString& category, QString* failure) {
  QFileInfo info(path);
  std::string ext = logbook::PictureExtension(info.fileName().toStdString());
  std::string bytes;
  if (ext.empty() || logbook::ReadWholeFile(path.toStdString(), &bytes) != 0) {
    *failure = info.fileName() + ": cannot be read";
    return false;
  }
  logbook::PictureTime when = TimeOf(info.lastModified());
  // The callback says whether a name is taken. PicturePath also finds names differing in letter
  // case, and the ".part" test keeps off a scratch file that AddPictureWithRecord would otherwise
  // write over.
  std::string name = logbook::ImportName(when, ext, [this](const std::string& n) {
    return !PicturePath(form_->ProgramDir, QString::fromStdString(n)).isEmpty() ||
           QFileInfo::exists(QDir(form_->ProgramDir).filePath(QString::fromStdString(n) + ".part"));
  });
  if (name.empty()) {
    *failure = info.fileName() + ": no free name for its minute";
    return false;
  }
  std::string category_bytes;
  ToCp437(category, category_bytes);
  TTzDbf& log = *form_->TzDbf1();
  logbook::CarriedRecord carried;
  // The carried record takes the category as UTF-8, the log field CAT as code page 437 bytes.
  carried.category = category.toStdString();
  carried.remarks = logbook::ReceivedRemark(when);
  // Taken before EmbedRecord changes the bytes: it must be the digest of the source file, or
  // NotYetInLog would not recognize that file again.
  carried.original = DigestOf(bytes).toStdString();
  logbook::EmbedRecord(&bytes, carried);
  QString target = QDir(form_->ProgramDir).filePath(QString::fromStdString(name));
  PictureRecordResult result = AddPictureWithRecord(log, target.toStdString(), bytes, [&] {
    // Starts from a blank record, so nothing of the record that was current is carried into the
    // new one.
    log.ClearRecord();
    log.SetCField("REM", logbook::ReceivedRemark(when));
    log.SetCField("CAT", category_bytes);
    log.SetCField("PIXNAME", name);
  });
  if (result == PictureRecordResult::kAdded) return true;
  *failure = info.fileName();
  switch (result) {
    case PictureRecordResult::kLogInUse:
      *failure += ": the log is in use by another copy of Kelvane";
      break;
    case PictureRecordResult::kNotWritten:
      *failure += ": it could not be written into the picture folder " + form_->ProgramDir;
      break;
    // Covers a failed append and a failed rename.
    default:
      *failure += ": the picture or its record could not be saved";
  }
  return false;
}

// The old watcher goes first, so there is never more than one. A given folder is remembered even
// when watching is turned off, and without any folder watching stays off.
void PictureImport::SetWatching(bool on, const QString& dir) {
  delete watch_;
  watch_ = nullptr;
  if (!dir.isEmpty()) folder_ = QDir(dir).absolutePath();
  if (!on || folder_.isEmpty()) return;
  // The pictures that come while the user is choosing among others are
  // offered after that choice.
  watch_ = new FolderWatch(
      folder_,
      [this](const QStringList& files) {
        // Without this test Import would return 0 at once, and the true below would report the
        // files as handled though nobody was asked about them.
        if (busy_) return false;
        Import(files);
        return true;
      },
      this);
}

}  // namespace kelvane::app
