// Data-aware one-line edit: shows its field of the data source's current
// record and follows every move; typing puts the data set into edit state;
// leaving the control (or CommitPending, which the window's commands call
// first) writes the text into the record image through the field; Esc
// restores the field's value.
//
// Input masks in the dBASE style: a mask beginning with "@" whose function
// letters hold "!" turns typed letters into capitals (for example "@!" or
// "@!!!!!!!!!!"); no mask keeps the case. A typed character that code page
// 437 cannot hold is refused with a message. Selected text shows whole
// letters (the dots of Ü, the accent of É).
#pragma once

#include <QColor>
#include <string>

#include "components/data_link.h"
#include "components/dialog/whole_glyph_line_edit.h"

namespace kelvane::app {

class TTzEdit : public WholeGlyphLineEdit, public TTzDataLink {
  Q_OBJECT
 public:
  explicit TTzEdit(const QString& object_name, QWidget* parent = nullptr);

  void SetDataField(const std::string& field_name) {
    field_name_ = field_name;
    Reload();
  }
  const std::string& DataField() const { return field_name_; }
  void SetInputMask(const QString& mask);
  bool UpperCase() const { return upper_; }

  // The base colours of the box without and with the focus (the focus
  // shows by its colour).
  void SetBaseColours(const QColor& normal, const QColor& focused);

  // Writes a pending change into the record image; true when nothing was
  // pending or the text was written.
  bool CommitPending();
  bool Pending() const { return pending_; }

  // Link reactions.
  void ActiveChanged() override { Reload(); }
  void DataSetChanged() override { Reload(); }
  void RecordChanged(TTzField* field) override;
  void UpdateData() override;
  void FocusControl(TTzField* field) override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Reload();
  void OnTextEdited(const QString& text);
  // Centred while the text fits, from the left when it is longer than the
  // box (so that its start is seen).
  void AlignText();
  void ShowBase(bool focused);
  TTzField* Field() const;

  std::string field_name_;
  bool upper_ = false;
  bool pending_ = false;
  bool entering_edit_ = false;
  QString accepted_text_;  // the last text that passed the checks
  QColor base_, focused_base_;
};

// Upper case as far as code page 437 has the capital; other characters stay.
QString UpperCaseIn437(const QString& text);

}  // namespace kelvane::app
