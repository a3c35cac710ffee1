// TTzDataLink: how a data-aware control attaches to a data source. A
// control derives from it, overrides the reactions it needs and calls
// SetDataSource. The source tells every attached link each data event of
// its data set (codes in data_set.h) and the link turns it into one of the
// virtual reactions below:
//
//   event                 reaction
//   0 field change        RecordChanged(field), unless this link is writing
//   1 record change       RecordChanged(nullptr), unless this link is writing
//   2 data set change     first row recalculated, then DataSetChanged()
//   3 scroll (distance)   first row recalculated, then DataSetScrolled(distance)
//   4 layout change       first row recalculated, then LayoutChanged()
//   5 update record       UpdateData() (the control writes its value)
//   6 state change        Active()/Editing() recalculated; ActiveChanged()
//                         and EditingChanged() when they changed
//   7 check edit state    CheckBrowseMode()
//   10 focus a field      FocusControl(field)
//
// The link's rows are the window slots FirstRow() .. FirstRow() +
// BufferCount() - 1 of the data set; the first row moves only as far as
// needed to keep the data set's active record among them.
#pragma once

#include <cstdint>

namespace kelvane {

class TTzDataSource;
class TTzDataSet;
class TTzField;

class TTzDataLink {
 public:
  TTzDataLink() = default;
  // Detaches from the source.
  virtual ~TTzDataLink();
  TTzDataLink(const TTzDataLink&) = delete;
  TTzDataLink& operator=(const TTzDataLink&) = delete;

  TTzDataSource* DataSource() const { return source_; }
  // Detaches from the old source, attaches to the new one (nullptr: none).
  void SetDataSource(TTzDataSource* source);
  // The source's data set, or nullptr.
  TTzDataSet* DataSet() const;

  int FirstRow() const { return first_row_; }
  // Rows the link shows (default 1); the data set's window is as large as
  // the largest buffer count of its links.
  int BufferCount() const { return buffer_count_; }
  void SetBufferCount(int count);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on);
  // The data set is open.
  bool Active() const { return active_; }
  // The data set is in edit or insert state and the link is not read-only.
  bool Editing() const { return editing_; }
  // True while this link writes its control's value (UpdateData).
  bool Updating() const { return updating_; }

  // The active record as a row of this link (0-based), -1 when inactive.
  int ActiveRow() const;
  // Puts the data set into edit state (the links' variant: the current
  // record is read again first); true when it is editing afterwards.
  bool Edit();
  // Writes the control's value now (UpdateData under the updating flag).
  void UpdateRecord();

  // Called by the data source.
  void DataEvent(int event, intptr_t info);
  // Called by the data source when the link attaches or the data set opens
  // or closes: recomputes Active/Editing.
  void UpdateState();

  // Reactions; all do nothing by default.
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled(int distance) { (void)distance; }
  virtual void EditingChanged() {}
  virtual void FocusControl(TTzField* field) { (void)field; }
  virtual void LayoutChanged() {}
  virtual void RecordChanged(TTzField* field) { (void)field; }
  virtual void UpdateData() {}

 private:
  friend class TTzDataSource;
  void RecalcFirstRow();

  TTzDataSource* source_ = nullptr;
  int first_row_ = 0;
  bool read_only_ = false;
  bool active_ = false;
  bool editing_ = false;
  int buffer_count_ = 1;
  bool updating_ = false;
};

}  // namespace kelvane
