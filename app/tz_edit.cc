#include "app/tz_edit.h"

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>

#include "app/cp437.h"
#include "app/modal_seam.h"
#include "components/data_set.h"
#include "components/field.h"

namespace kelvane::app {

// Works character by character and keeps the length, so a cursor position stays valid. "é" becomes
// "É"; "á" stays, as code page 437 lacks its capital, and so does "ß", whose capital form is two
// letters.
QString UpperCaseIn437(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    QString up = QString(c).toUpper();
    out += up.size() == 1 && FitsCp437(up) ? up : QString(c);
  }
  return out;
}

TTzEdit::TTzEdit(const QString& object_name, QWidget* parent) : WholeGlyphLineEdit(parent) {
  setObjectName(object_name);
  setAlignment(Qt::AlignCenter);
  setFrame(false);
  connect(this, &QLineEdit::textEdited, this, &TTzEdit::OnTextEdited);
  connect(this, &QLineEdit::textChanged, this, &TTzEdit::AlignText);
}

void TTzEdit::SetBaseColours(const QColor& normal, const QColor& focused) {
  base_ = normal;
  focused_base_ = focused;
  ShowBase(hasFocus());
}

void TTzEdit::ShowBase(bool focused) {
  const QColor& colour = focused ? focused_base_ : base_;
  // Until SetBaseColours has been called the colours are invalid and the palette is left alone.
  if (!colour.isValid()) return;
  QPalette pal = palette();
  pal.setColor(QPalette::Base, colour);
  setPalette(pal);
}

void TTzEdit::AlignText() {
  int room = contentsRect().width() - 2 * fontMetrics().averageCharWidth();
  bool fits = fontMetrics().horizontalAdvance(text()) <= room;
  const Qt::Alignment wanted = (fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
  if (wanted == alignment()) return;
  const bool was_centred = alignment() & Qt::AlignHCenter;
  setAlignment(wanted);
  // The line edit keeps the scroll it had while centred in a wider box, so
  // its next paint would put the text's start at the right edge (a paint
  // after that finds it again). A paint on the side takes that step, and
  // the box shows the start from its first paint on.
  if (was_centred && !fits) {
    QImage scratch(size(), QImage::Format_ARGB32_Premultiplied);
    render(&scratch);
  }
}

void TTzEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  AlignText();
}

void TTzEdit::focusInEvent(QFocusEvent* event) {
  ShowBase(true);
  QLineEdit::focusInEvent(event);
}

// Only the part up to the first blank counts: "@!R XX" turns capitals on, "@R !!" does not.
void TTzEdit::SetInputMask(const QString& mask) {
  // The function part of a dBASE picture: "@" and its letters up to a blank.
  upper_ = false;
  if (mask.startsWith('@')) {
    QString functions = mask.mid(1).section(' ', 0, 0);
    upper_ = functions.contains('!');
  }
}

TTzField* TTzEdit::Field() const {
  TTzDataSet* ds = DataSet();
  if (!ds || !ds->Active() || field_name_.empty()) return nullptr;
  return ds->FindField(field_name_);
}

void TTzEdit::Reload() {
  if (entering_edit_) return;
  TTzField* f = Field();
  QString text = f ? FromCp437(f->AsText()) : QString();
  // Makes the field's own text the one to fall back on if the first character typed is refused.
  accepted_text_ = text;
  pending_ = false;
  setText(text);
  setCursorPosition(0);  // a long text shows from its start
  setEnabled(f != nullptr);
}

void TTzEdit::RecordChanged(TTzField* field) {
  if (field && field != Field()) return;
  Reload();
}

void TTzEdit::OnTextEdited(const QString& typed) {
  int cursor = cursorPosition();
  QString text = upper_ ? UpperCaseIn437(typed) : typed;
  QChar bad;
  std::string bytes;
  if (!ToCp437(text, bytes, &bad)) {
    // The accepted text goes back before the message opens, because the box takes the focus and
    // focusOutEvent then commits what the edit holds. The cursor steps back over the refused
    // character, from 5 to 4.
    setText(accepted_text_);
    setCursorPosition(
        std::min(cursor > 0 ? cursor - 1 : 0, static_cast<int>(accepted_text_.size())));
    AskMessage(window(), QMessageBox::Warning, "Kelvane",
               QString("The character \"%1\" cannot be stored in the log, which holds only "
                       "the characters of code page 437.")
                   .arg(bad),
               QMessageBox::Ok);
    return;
  }
  if (text != typed) {
    setText(text);
    // setText puts the cursor at the end, which would disturb typing in the middle of a text.
    setCursorPosition(cursor);
  }
  accepted_text_ = text;
  TTzDataSet* ds = DataSet();
  if (ds && ds->Active() && !Editing()) {
    // Entering edit state re-reads the record; keep what was typed.
    entering_edit_ = true;
    Edit();
    entering_edit_ = false;
    setText(text);
    setCursorPosition(cursor);
  }
  pending_ = true;
}

// False means that the typing did not reach the field. Without a field it is given up; if
// UpdateData could not write it, it stays pending.
bool TTzEdit::CommitPending() {
  if (!pending_) return true;
  if (!Field()) {
    pending_ = false;
    return false;
  }
  UpdateRecord();
  return !pending_;
}

void TTzEdit::UpdateData() {
  TTzField* f = Field();
  if (!f || !pending_) return;
  std::string bytes;
  if (!ToCp437(text(), bytes)) return;  // refused while typing already
  // Cleared before the write, so a commit set off by SetText would find nothing left to do.
  pending_ = false;
  f->SetText(bytes);
}

void TTzEdit::FocusControl(TTzField* field) {
  if (field && field == Field()) setFocus();
}

bool TTzEdit::event(QEvent* event) {
  // Esc restores the field while there is typing to undo; otherwise it
  // is left to the window (its abort key).
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && pending_) {
    // Accepting the override makes Qt deliver Esc as an ordinary key press, which keyPressEvent
    // turns into a Reload, instead of running a shortcut of the window.
    event->accept();
    return true;
  }
  return QLineEdit::event(event);
}

void TTzEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Reload();
    selectAll();
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TTzEdit::focusOutEvent(QFocusEvent* event) {
  // A popup (the context menu) does not end the typing; everything else does.
  if (event->reason() != Qt::PopupFocusReason) CommitPending();
  ShowBase(false);
  QLineEdit::focusOutEvent(event);
}

}  // namespace kelvane::app
