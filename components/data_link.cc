/*
 * Turns the data set events that a source passes on into the virtual reactions of a control, and
 * keeps the range of window slots the control shows. Requests go the other way, through DataSet(),
 * and their effect returns as events: the active and editing flags change only in UpdateState.
 * source_ is never assigned here, which leaves it to the befriended TTzDataSource.
 */
#include "components/data_link.h"

#include <algorithm>

#include "components/data_set.h"
#include "components/data_source.h"

namespace kelvane {

TTzDataLink::~TTzDataLink() {
  if (source_ != nullptr) source_->DetachLink(this);
}

void TTzDataLink::SetDataSource(TTzDataSource* source) {
  if (source == source_) return;
  if (source_ != nullptr) source_->DetachLink(this);
  if (source != nullptr) source->AttachLink(this);
}

TTzDataSet* TTzDataLink::DataSet() const {
  return source_ != nullptr ? source_->DataSet() : nullptr;
}

void TTzDataLink::SetBufferCount(int count) {
  if (count < 1) count = 1;
  if (count == buffer_count_) return;
  // Stored before the call, because UpdateBufferCount reads the counts back from the links to find
  // the largest.
  buffer_count_ = count;
  if (TTzDataSet* ds = DataSet()) ds->UpdateBufferCount();
}

void TTzDataLink::SetReadOnly(bool on) {
  if (read_only_ == on) return;
  read_only_ = on;
  UpdateState();
}

int TTzDataLink::ActiveRow() const {
  TTzDataSet* ds = DataSet();
  if (!active_ || ds == nullptr) return -1;
  return ds->ActiveRecord() - first_row_;
}

bool TTzDataLink::Edit() {
  TTzDataSet* ds = DataSet();
  if (read_only_ || ds == nullptr || !ds->Active()) return false;
  // The change to dsEdit or dsInsert sends deUpdateState, which reaches UpdateState and sets the
  // editing_ returned below.
  if (ds->State() == dsBrowse) ds->EditFromLink();
  return editing_;
}

void TTzDataLink::UpdateRecord() {
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    // Left set, the flag would make DataEvent drop later field and record changes.
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TTzDataLink::RecalcFirstRow() {
  TTzDataSet* ds = DataSet();
  if (ds == nullptr) return;
  int active = ds->ActiveRecord();
  // With 3 rows from slot 0 and slot 5 active, the first row becomes 5 - 2 = 3.
  if (active > first_row_ + buffer_count_ - 1) {
    first_row_ = active - (buffer_count_ - 1);
  } else if (active < first_row_) {
    first_row_ = active;
  }
  // Pulls the rows back when fewer slots are filled: 5 records and 3 rows allow a first row of at
  // most 2.
  int max_first = std::max(0, ds->RecordCount() - buffer_count_);
  first_row_ = std::clamp(first_row_, 0, std::max(max_first, 0));
  if (active < first_row_) first_row_ = active;
}

void TTzDataLink::UpdateState() {
  TTzDataSet* ds = DataSet();
  bool active = ds != nullptr && ds->Active();
  bool editing = active && !read_only_ && (ds->State() == dsEdit || ds->State() == dsInsert);
  if (active != active_) {
    // Set before ActiveChanged runs, so the reaction sees the new value, while Editing() still
    // gives the old one.
    active_ = active;
    if (active)
      RecalcFirstRow();
    else
      first_row_ = 0;
    ActiveChanged();
  }
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TTzDataLink::DataEvent(int event, intptr_t info) {
  switch (event) {
    case deFieldChange:
      if (!updating_) RecordChanged(reinterpret_cast<TTzField*>(info));
      break;
    case deRecordChange:
      if (!updating_) RecordChanged(nullptr);
      break;
    case deDataSetChange:
      RecalcFirstRow();
      DataSetChanged();
      break;
    case deDataSetScroll:
      RecalcFirstRow();
      DataSetScrolled(static_cast<int>(info));
      break;
    case deLayoutChange:
      RecalcFirstRow();
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deUpdateState:
      UpdateState();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TTzField*>(info));
      break;
    default:
      break;
  }
}

}  // namespace kelvane
