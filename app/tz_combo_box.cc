/*
 * Ties a drop-down list to one field of the data set. Reload selects the field's word in code,
 * which does not raise activated, so only a user's pick reaches OnActivated. The pick is held in
 * picked_ and marked pending until UpdateData writes it to the field.
 */
#include "app/tz_combo_box.h"

#include "app/cp437.h"
#include "components/data_set.h"
#include "components/field.h"

namespace kelvane::app {

TTzComboBox::TTzComboBox(const QString& object_name, const QStringList& items, QWidget* parent)
    : QComboBox(parent) {
  setObjectName(object_name);
  setEditable(false);
  addItems(items);
  setCurrentIndex(-1);
  connect(this, &QComboBox::activated, this, &TTzComboBox::OnActivated);
}

TTzField* TTzComboBox::Field() const {
  TTzDataSet* ds = DataSet();
  if (!ds || !ds->Active() || field_name_.empty()) return nullptr;
  return ds->FindField(field_name_);
}

void TTzComboBox::Reload() {
  if (entering_edit_) return;
  TTzField* f = Field();
  setEnabled(f != nullptr);
  pending_ = false;
  setCurrentIndex(f ? findText(FromCp437(f->AsText())) : -1);
}

void TTzComboBox::RecordChanged(TTzField* field) {
  if (field && field != Field()) return;
  Reload();
}

void TTzComboBox::OnActivated(int index) {
  TTzField* f = Field();
  if (!f || index < 0) return;
  picked_ = itemText(index);
  if (!Editing()) {
    // Edit can bring a Reload, which would set the list back to the field's old word; the flag
    // makes Reload return at once.
    entering_edit_ = true;
    Edit();
    entering_edit_ = false;
    setCurrentIndex(index);
  }
  pending_ = true;
  UpdateRecord();
}

void TTzComboBox::UpdateData() {
  TTzField* f = Field();
  if (!f || !pending_) return;
  std::string bytes;
  if (!ToCp437(picked_, bytes)) return;
  pending_ = false;
  f->SetText(bytes);
}

}  // namespace kelvane::app
