// The window's keyboard: a shortcut for every command button (each press
// is the button's click, so key and button behave alike), the moves in
// the log, and the picture's full screen. Each button's tool tip names
// its key.
//
// Keys an edit box needs for its own text (Esc restoring a field, Delete,
// Ctrl+C and Ctrl+V, Home and End) stay the edit's while it has the focus.
#include <QApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "app/main_window.h"
#include "app/tz_grid.h"
#include "components/data_set.h"
#include "components/tz_dbf.h"

namespace kelvane::app {

void TForm1::ConnectKeys() {
  const struct {
    QPushButton* button;
    QKeySequence key;
  } keys[] = {
      {PrevRec, QKeySequence(Qt::CTRL | Qt::Key_Up)},
      {nextRec, QKeySequence(Qt::CTRL | Qt::Key_Down)},
      {addRec, QKeySequence(Qt::CTRL | Qt::Key_N)},
      {editRec, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {abortEdit, QKeySequence(Qt::Key_Escape)},
      {BitBtn10, QKeySequence(Qt::Key_Delete)},
      {BitBtn12, QKeySequence(Qt::Key_F5)},
      {BitBtn1, QKeySequence(Qt::CTRL | Qt::Key_E)},
      {BitBtn3, QKeySequence(Qt::CTRL | Qt::Key_H)},
      {BitBtn8, QKeySequence(Qt::CTRL | Qt::Key_F)},
      {BitBtn11, QKeySequence(Qt::Key_F1)},
      {CMDsAVE, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)},
      {BitBtn5, QKeySequence(Qt::CTRL | Qt::Key_V)},
      {BitBtn4, QKeySequence(Qt::CTRL | Qt::Key_C)},
      {BitBtn6, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {BitBtn9, QKeySequence(Qt::CTRL | Qt::Key_I)},
      {Button1, QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    shortcut->setObjectName(k.button->objectName() + "Key");
    QPushButton* b = k.button;
    connect(shortcut, &QShortcut::activated, b, [b] { b->click(); });
    b->setToolTip(
        QString("%1 (%2)").arg(b->statusTip().trimmed(), k.key.toString(QKeySequence::NativeText)));
  }
  auto on_key = [this](QKeySequence key, void (TForm1::*command)()) {
    auto* shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, this, command);
  };
  on_key(QKeySequence(Qt::Key_F3), &TForm1::SearchAgain);
  on_key(QKeySequence(Qt::Key_F11), &TForm1::ShowPictureFullScreen);
  on_key(QKeySequence(Qt::Key_PageUp), &TForm1::PageUp);
  on_key(QKeySequence(Qt::Key_PageDown), &TForm1::PageDown);
  on_key(QKeySequence(Qt::CTRL | Qt::Key_Home), &TForm1::FirstRecord);
  on_key(QKeySequence(Qt::CTRL | Qt::Key_End), &TForm1::LastRecord);
}

void TForm1::MoveInLog(int rows) {
  if (!SettleTyping()) return;
  if (log_table_->RecCount() == 0) return;
  TTzDataSet* ds = log_table_->DataSet();
  ds->HoldNotifications();
  if (log_table_->dEOF()) log_table_->GoBottom();
  // A filter may let no record through: then there is nowhere to move.
  if (!log_table_->dEOF()) {
    log_table_->Skip(rows);
    // Past either end: the last or the first record.
    if (log_table_->dEOF()) log_table_->GoBottom();
    if (log_table_->dBOF()) log_table_->GoTop();
  }
  ds->ReleaseNotifications();
  ShowCurrentPicture();
}

void TForm1::PageUp() {
  MoveInLog(-TzGrid1->VisibleRows());
}

void TForm1::PageDown() {
  MoveInLog(TzGrid1->VisibleRows());
}

void TForm1::FirstRecord() {
  if (!SettleTyping() || log_table_->RecCount() == 0) return;
  log_table_->GoTop();
  ShowCurrentPicture();
}

void TForm1::LastRecord() {
  if (!SettleTyping() || log_table_->RecCount() == 0) return;
  log_table_->GoBottom();
  ShowCurrentPicture();
}

}  // namespace kelvane::app
