// Data-aware pick-only list: shows its field's value of the current record
// as the selected word (none when the value is not in the list) and writes
// the word the user picks into the record image at once. No typing.
#pragma once

#include <QComboBox>
#include <string>

#include "components/data_link.h"

namespace kelvane::app {

class TTzComboBox : public QComboBox, public TTzDataLink {
  Q_OBJECT
 public:
  TTzComboBox(const QString& object_name, const QStringList& items, QWidget* parent = nullptr);

  void SetDataField(const std::string& field_name) {
    field_name_ = field_name;
    Reload();
  }

  void ActiveChanged() override { Reload(); }
  void DataSetChanged() override { Reload(); }
  void RecordChanged(TTzField* field) override;
  void UpdateData() override;

 private:
  void Reload();
  void OnActivated(int index);
  TTzField* Field() const;

  std::string field_name_;
  QString picked_;
  bool pending_ = false;
  bool entering_edit_ = false;
};

}  // namespace kelvane::app
