// The record commands of the main window: prior, next, add, post, abort
// and delete.
//
// Two copies of Kelvane may work on one log. The conflicts that this
// brings are expected, not faults: a record lock the other copy holds, the
// append lock it holds, and a pack (after abort and delete) that needs the
// log for itself while the other copy has it open. Around those calls the
// engine's error display is off; the user is told that the record or the
// log is in use, the record stays as it was (a record marked deleted whose
// pack was refused is recalled) and the window goes on. Any other engine
// error ends the program as always.
#include <QApplication>
#include <QLabel>

#include "app/carried_record.h"
#include "app/log_commands.h"
#include "app/main_window.h"
#include "app/modal_seam.h"
#include "app/quiet_engine.h"
#include "app/tz_edit.h"
#include "components/data_set.h"
#include "components/tz_dbf.h"
#include "engine/base/errors.h"

namespace kelvane::app {
namespace {

// The codes with which the operating system refuses a file or a lock that
// another program holds.
bool IsSharingConflict(uint16_t code) {
  return code == 0 || code == 5 || code == 32 || code == 33;
}

const char kRecordInUse[] =
    "This record is in use by another copy of Kelvane. It was left as it was; "
    "please try again in a moment.";
const char kLogInUseForAdd[] =
    "The log is in use by another copy of Kelvane, which is adding a record. No record was "
    "added; please try again in a moment.";
const char kLogInUseForRemove[] =
    "The log is in use by another copy of Kelvane, so the record cannot be removed now. "
    "It was kept as it was; please try again when the other copy has closed the log.";
const char kNoRecordToPost[] = "There is no record to post to. Add a new record first.";

}  // namespace

bool TForm1::HasUnpostedTyping() {
  CommitTyping();
  TzDataSetState state = log_table_->DataSet()->State();
  return state == dsEdit || state == dsInsert;
}

bool TForm1::SettleTyping() {
  if (!HasUnpostedTyping()) return true;
  switch (AskMessage(this, QMessageBox::Question, "Kelvane", "Post the changes?",
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return PostRecord();
    case QMessageBox::No:
      log_table_->DataSet()->Cancel();
      return true;
    default:
      return false;
  }
}

bool TForm1::PostRecord() {
  TTzDataSet* ds = log_table_->DataSet();
  bool typed = HasUnpostedTyping();
  // Posting needs a record to write over; on an empty log (or past its
  // end) the engine would stop the program. What was typed there becomes
  // a new record instead.
  if (log_table_->RecCount() == 0 || log_table_->dEOF()) {
    if (!typed) {
      TellInUse(kNoRecordToPost);
      return false;
    }
    bool added;
    {
      QuietEngine quiet;
      added = ds->Post();
    }
    if (!added) {
      TellInUse(kLogInUseForAdd);
      return false;
    }
  } else {
    bool locked;
    {
      QuietEngine quiet;
      locked = log_table_->RLock();
    }
    // Refused: the typing stays in the edits for another try.
    if (!locked) {
      TellInUse(kRecordInUse);
      return false;
    }
    ds->HoldNotifications();
    log_table_->Replace();
    log_table_->UnLock();
    ds->ReleaseNotifications();
  }
  // The picture carries the record as posted.
  CarryCurrentRecord(*log_table_, ProgramDir);
  RowsChanged();
  ShowCurrentPicture();
  return true;
}

bool TForm1::GoToRecord(int32_t recno) {
  CommitTyping();
  if (log_table_->DataSet()->State() == dsEdit && recno == log_table_->RecNo()) return true;
  if (!SettleTyping()) return false;
  // A number the log no longer holds (a pick made before a pack) is no
  // move; the engine would stop the program.
  if (recno < 1 || recno > log_table_->RecCount()) return false;
  log_table_->Go(recno);
  ShowCurrentPicture();
  return true;
}

void TForm1::PrevRecClick() {
  if (!SettleTyping()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TTzDataSet* ds = log_table_->DataSet();
  ds->HoldNotifications();
  // An empty log has nowhere to move (the engine would stop the program).
  if (log_table_->RecCount() > 0) log_table_->Skip(-1);
  ds->ReleaseNotifications();
  QApplication::restoreOverrideCursor();
  ShowCurrentPicture();
}

void TForm1::nextRecClick() {
  if (!SettleTyping()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TTzDataSet* ds = log_table_->DataSet();
  ds->HoldNotifications();
  // Past the end (an empty log, or a filter that lets no record through)
  // there is nowhere to move; the engine would stop the program.
  if (log_table_->RecCount() > 0 && !log_table_->dEOF()) {
    log_table_->Skip(1);
    if (log_table_->dEOF()) log_table_->Skip(-1);
  }
  ds->ReleaseNotifications();
  QApplication::restoreOverrideCursor();
  ShowCurrentPicture();
}

void TForm1::addRecClick() {
  if (!SettleTyping()) return;
  log_table_->ClearRecord();
  TzEdit1->setFocus();
  for (const char* field : {"CALL", "NAME", "QTH", "COUNTRY", "EMAIL", "HPAGE", "REM", "PIXNAME"})
    log_table_->SetCField(field, "");
  bool locked;
  {
    QuietEngine quiet;
    locked = log_table_->ALock();
  }
  if (!locked) {
    // The blank image goes; the current record is shown again.
    if (log_table_->RecCount() > 0 && !log_table_->dEOF()) log_table_->Go(log_table_->RecNo());
    TellInUse(kLogInUseForAdd);
    return;
  }
  log_table_->Append();
  log_table_->UnLock();
  RowsChanged();
  ShowCurrentPicture();
}

void TForm1::editRecClick() {
  PostRecord();
}

bool TForm1::RemoveCurrentRecord() {
  if (log_table_->RecCount() == 0 || log_table_->dEOF()) return false;
  TTzDataSet* ds = log_table_->DataSet();
  ds->HoldNotifications();
  const char* refused = nullptr;
  {
    QuietEngine quiet;
    if (!log_table_->RLock()) {
      refused = kRecordInUse;
    } else {
      log_table_->DeleteRec();
      if (ErrorCode() == 0 && !log_table_->Pack() && IsSharingConflict(ErrorCode())) {
        // The other copy has the log open: the mark goes again.
        QuietEngine::Forget();
        log_table_->_Restore();
        refused = kLogInUseForRemove;
      }
      log_table_->UnLock();
      if (!refused) log_table_->GoTop();
    }
  }
  ds->ReleaseNotifications();
  if (refused) {
    TellInUse(refused);
    return false;
  }
  RowsChanged();
  Commands->RecordsRenumbered();
  return true;
}

void TForm1::abortEditClick() {
  if (AskMessage(this, QMessageBox::Information, "Kelvane",
                 "Are You sure You want to Abort this record?",
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // The record shown is another one now; so is its picture.
  if (RemoveCurrentRecord()) ShowRecordPicture();
  ShowRecordCount();
}

void TForm1::BitBtn10Click() {
  if (AskMessage(this, QMessageBox::Information, "Kelvane",
                 "Are You sure You want to Delete this record?",
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  if (RemoveCurrentRecord()) ShowRecordPicture();
  ShowRecordCount();
}

}  // namespace kelvane::app
