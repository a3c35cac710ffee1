// The picture commands of the main window and the about box.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "app/about_box.h"
#include "app/carried_record.h"
#include "app/cp437.h"
#include "app/lead_bitmap.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/picture_record.h"
#include "app/quiet_engine.h"
#include "app/tz_edit.h"
#include "components/data_set.h"
#include "components/tz_dbf.h"
#include "engine/base/errors.h"

namespace kelvane::app {
namespace {

// Pairs of title and pattern separated by "|", the form AskOpenFile takes.
const char kOpenFilter[] =
    "Jpeg|*.JPG|Windows BitMaps|*.BMP|PC Paintbrush|*.PCX|Portable Network Graphics|*.PNG|"
    "Truevision Targa|*.TGA|Tagged File Format|*.TIF|WordPerfect Bitmap|*.WPG";
const char kSaveFilter[] = "Jpeg  (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp";
constexpr int kPixNameLength = 12;  // width of the field pixname

// The screen cursor is the hour-glass while one of these lives.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { Restore(); }
  // Qt keeps override cursors on a stack. The flag makes a second call do nothing, so an early
  // Restore() followed by the destructor takes off one cursor and not also one that other code had
  // set.
  void Restore() {
    if (on_) QApplication::restoreOverrideCursor();
    on_ = false;
  }

 private:
  bool on_ = true;
};

// A picture file name as the field pixname stores it; false when the name
// is longer than the field or has characters the log cannot hold.
bool PixNameBytes(const QString& name, std::string& bytes) {
  // The length counts converted bytes, with dot and extension: "SUNSET01.JPG" is 8 + 1 + 3 = 12
  // and fits, "SUNSET001.JPG" is 13 and is refused. The conversion must run first, since the size
  // test reads its output.
  return ToCp437(name, bytes) && bytes.size() <= static_cast<size_t>(kPixNameLength);
}

QString PixNameRefusal(const QString& name) {
  return QString(
             "The picture file name \"%1\" cannot be stored in the log: the log keeps "
             "names of at most %2 characters (name and extension) made of the characters "
             "of code page 437. Please rename the file and try again.")
      .arg(name)
      .arg(kPixNameLength);
}

}  // namespace

// The cursor is restored by hand before the count and the report, so neither runs under the
// hour-glass; the destructor covers only other ways out.
void TForm1::BitBtn12Click() {
  QDir::setCurrent(ProgramDir);
  WaitCursor cursor;
  QString name = PixName();
  PictureShown shown = ShowRecordPicture();
  cursor.Restore();
  ShowRecordCount();
  TellPictureNotShown(shown, name);
}

void TForm1::CMDsAVEClick() {
  if (!SettleTyping()) return;
  if (AskMessage(this, QMessageBox::Information, "Kelvane",
                 "Do you want to paste the clipboard image into the DateBase ",
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  if (!PasteClipboardPicture()) return;
  LEADBitmap1->PasteDone();
  NamePastedPicture();
  QDir::setCurrent(ProgramDir);
  QString file = AskSaveFile(this, "Save Picture As", ProgramDir, kSaveFilter);
  if (file.isEmpty()) return;

  QString name = QFileInfo(file).fileName();
  std::string name_bytes;
  // Checked before the image is encoded or a field is set, so a refused name leaves the log and
  // the folder as they were.
  if (!PixNameBytes(name, name_bytes)) {
    AskMessage(this, QMessageBox::Warning, "Kelvane", PixNameRefusal(name), QMessageBox::Ok);
    return;
  }
  QByteArray bytes;
  try {
    LEADBitmap1->SetSaveBits(24);
    // The encoded picture is only held in memory here. AddPictureWithRecord writes the file, so an
    // encoding error returns with neither a file nor a record to undo.
    bytes = LEADBitmap1->SaveBytes(file);
  } catch (const LeadError&) {
    AskMessage(this, QMessageBox::Critical, "Kelvane", "Error Saving Image File", QMessageBox::Ok);
    return;
  }
  TzEdit1->setFocus();
  // The picture carries its new record: only the category is set yet.
  std::string picture = bytes.toStdString();
  logbook::CarriedRecord carried;
  // Read while the old record is still current. The fill below does not set CAT, so the new record
  // keeps this same category and the picture and the log agree.
  carried.category = CarriedOfCurrent(*log_table_).category;
  logbook::EmbedRecord(&picture, carried);
  // The picture and its record as one step: neither stays without the other.
  PictureRecordResult result = AddPictureWithRecord(*log_table_, file.toStdString(), picture, [&] {
    // The image is not cleared first: the category of the record that
    // was current stays.
    for (const char* field : {"CALL", "NAME", "QTH", "COUNTRY", "EMAIL", "HPAGE", "REM"})
      log_table_->SetCField(field, "");
    log_table_->SetCField("PIXNAME", name_bytes);
  });
  if (result == PictureRecordResult::kLogInUse) {
    // The fill ran before the lock was tried, so the record image already has blanked fields and
    // the new PIXNAME. Going to the same record number is there to bring the stored record back;
    // an empty log or one at its end has none to go to.
    if (log_table_->RecCount() > 0 && !log_table_->dEOF()) log_table_->Go(log_table_->RecNo());
    TellInUse(QString("The log is in use by another copy of Kelvane, which is adding a record. "
                      "Neither the picture %1 nor its record was saved; please paste and add "
                      "it again in a moment.")
                  .arg(name));
    return;
  }
  // The remaining failures share one message. After a failed rename the appended record was taken
  // out and the log went to its top, so the rows and the count are refreshed before the message.
  if (result != PictureRecordResult::kAdded) {
    RowsChanged();
    ShowRecordCount();
    AskMessage(this, QMessageBox::Critical, "Kelvane", "Error Saving Image File", QMessageBox::Ok);
    return;
  }
  QString error;
  // The full name: the picture may have been saved outside ProgramDir.
  if (LoadPicture(file, &error)) Label16->setText(name);
  RowsChanged();
  ShowRecordCount();
}

void TForm1::BitBtn5Click() {
  // Tested here as well because PasteClipboardPicture returns true for a clipboard without a
  // picture; without this line PasteDone and the naming would run though nothing was pasted.
  if (!LEADBitmap1->PasteAvailable()) return;
  if (!PasteClipboardPicture()) return;
  LEADBitmap1->PasteDone();
  NamePastedPicture();
}

// False means only that the paste itself failed, which has then been shown. With no picture on the
// clipboard the result is true, and CMDsAVEClick goes on with the image the control already holds.
bool TForm1::PasteClipboardPicture() {
  if (!LEADBitmap1->PasteAvailable()) return true;
  try {
    LEADBitmap1->Paste();
  } catch (const LeadError& e) {
    ShowControlError(QString::fromStdString(e.what()));
    return false;
  }
  return true;
}

void TForm1::BitBtn4Click() {
  try {
    LEADBitmap1->Copy();
  } catch (const LeadError& e) {
    ShowControlError(QString::fromStdString(e.what()));
  }
}

// Puts the name of an existing picture file into the current record: the typing is committed
// first, then PIXNAME is set and written under the record lock, and last the picture is loaded.
void TForm1::BitBtn6Click() {
  CommitTyping();
  if (!QDir::setCurrent(ProgramDir)) {
    ShowControlError(QString("I/O error: cannot change to the directory %1").arg(ProgramDir));
    return;
  }
  QString file = AskOpenFile(this, "Find File Name", ProgramDir, kOpenFilter);
  if (file.isEmpty()) return;
  QString name = QFileInfo(file).fileName();
  std::string name_bytes;
  if (!PixNameBytes(name, name_bytes)) {
    AskMessage(this, QMessageBox::Warning, "Kelvane", PixNameRefusal(name), QMessageBox::Ok);
    return;
  }
  if (log_table_->RecCount() == 0 || log_table_->dEOF()) {
    TellInUse("There is no record to attach the picture to. Add a new record first.");
    return;
  }
  OfferCarriedFields(this, *log_table_, file);
  log_table_->SetCField("PIXNAME", name_bytes);
  TTzDataSet* ds = log_table_->DataSet();
  // Notifications stay held while the record is locked and written. Every hold needs its release,
  // so the outcome is kept in "locked" and the return for a refused lock comes after
  // ReleaseNotifications.
  ds->HoldNotifications();
  bool locked;
  {
    // Only the attempt to lock runs under QuietEngine. Its scope ends before Replace and UnLock,
    // whose errors are therefore not covered by it.
    QuietEngine quiet;
    locked = log_table_->RLock();
  }
  if (locked) {
    log_table_->Replace();
    log_table_->UnLock();
  }
  ds->ReleaseNotifications();
  if (!locked) {
    TellInUse(
        "This record is in use by another copy of Kelvane. It was left as it was; "
        "please try again in a moment.");
    return;
  }
  RowsChanged();
  QString error;
  // The record is written by now: a picture that cannot be loaded is reported, but its name stays
  // in the record.
  if (!LoadPicture(file, &error)) {
    ShowControlError(error);
    return;
  }
  Label16->setText(PixName());
}

void TForm1::BitBtn9Click() {
  AboutBox->Label6->setText(QString::number(log_table_->RecCount()));
  AboutBox->FWidth->setText(QString::number(LEADBitmap1->PictureWidth()));
  AboutBox->FHeight->setText(QString::number(LEADBitmap1->PictureHeight()));
  AboutBox->FBits->setText(QString::number(LEADBitmap1->BitsPerPixel()));
  // show() returns without waiting for the box to close. The same box is filled again at each
  // click, and the two calls after it bring one that is already open to the front.
  AboutBox->show();
  AboutBox->raise();
  AboutBox->activateWindow();
}

}  // namespace kelvane::app
