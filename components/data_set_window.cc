// The data set's window: the slots holding copies of the records around
// the cursor, how they are filled from the source and read again, and the
// record number and bookmark flag each one carries.
#include <algorithm>
#include <cstring>

#include "components/component_errors.h"
#include "components/data_link.h"
#include "components/data_set.h"
#include "engine/base/byte_order.h"
#include "engine/base/engine_state.h"

namespace kelvane {

void TTzDataSet::AllocateSlots(int count) {
  buffer_count_ = count;
  slots_.resize(count);
  for (auto& s : slots_) s.assign(record_size_, 0);
  if (record_count_ > count) record_count_ = count;
}

void TTzDataSet::ClearWindow() {
  record_count_ = 0;
  active_record_ = 0;
  cursor_record_ = -1;
  bof_ = eof_ = true;
}

uint8_t* TTzDataSet::Slot(int i) const {
  if (i < 0 || i >= record_count_) return nullptr;
  return const_cast<uint8_t*>(slots_[i].data());
}

uint8_t* TTzDataSet::DataSlot() const {
  if (state_ == dsCalcFields && calc_slot_ != nullptr) return calc_slot_;
  return ActiveSlot();
}

bool TTzDataSet::SlotDeleted(int i) const {
  const uint8_t* s = Slot(i);
  return s != nullptr && s[0] == '*';
}

uint8_t TTzDataSet::SlotBookmarkFlag(int i) const {
  const uint8_t* s = Slot(i);
  return s != nullptr ? s[bookmark_flag_offset_] : static_cast<uint8_t>(bfEOF);
}

int32_t TTzDataSet::SlotRecNo(int i) const {
  const uint8_t* s = Slot(i);
  if (s == nullptr) return 0;
  const uint8_t* p = s + bookmark_flag_offset_ + 1;
  return static_cast<int32_t>(Get32(p));
}

void TTzDataSet::SetBookmarkOfSlot(uint8_t* slot, uint8_t flag, int32_t recno) {
  slot[bookmark_flag_offset_] = flag;
  uint32_t v = static_cast<uint32_t>(recno);
  for (int i = 0; i < 4; ++i)
    slot[bookmark_flag_offset_ + 1 + i] = static_cast<uint8_t>(v >> (8 * i));
}

bool TTzDataSet::HasCalcFields() const {
  return std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return !f->from_table_; });
}

void TTzDataSet::CopyImageToSlot(uint8_t* slot) {
  const uint8_t* image = source_->RecordImage();
  for (auto& f : fields_) {
    if (!f->from_table_ || f->image_offset_ < 0) continue;
    if (image != nullptr) {
      f->CopyFromImage(slot + f->offset_, image + f->image_offset_);
    } else {
      std::memset(slot + f->offset_, 0, f->data_size_);
    }
  }
}

void TTzDataSet::CopySlotToImage(const uint8_t* slot) {
  uint8_t* image = source_->RecordImage();
  if (image == nullptr) return;
  for (auto& f : fields_)
    if (f->from_table_ && f->image_offset_ >= 0)
      f->CopyToImage(slot + f->offset_, image + f->image_offset_);
}

void TTzDataSet::CalculateFields(uint8_t* slot) {
  if (!OnCalcFields) return;
  TzDataSetState saved = state_;
  uint8_t* saved_slot = calc_slot_;
  state_ = dsCalcFields;
  calc_slot_ = slot;
  try {
    OnCalcFields(this);
  } catch (...) {
    state_ = saved;
    calc_slot_ = saved_slot;
    throw;
  }
  state_ = saved;
  calc_slot_ = saved_slot;
}

bool TTzDataSet::FillSlot(uint8_t* slot, Fill how) {
  bool ok = how == Fill::kCurrent ? source_->_Refresh()
            : how == Fill::kNext  ? source_->_Next()
                                  : source_->_Prior();
  if (!ok) return false;
  std::memset(slot, 0, record_size_);
  slot[0] = source_->Deleted() ? '*' : ' ';
  CopyImageToSlot(slot);
  int32_t recno = 0;
  int flag = source_->GetBookmark(recno);
  SetBookmarkOfSlot(slot, static_cast<uint8_t>(flag), recno);
  if (HasCalcFields()) CalculateFields(slot);
  return true;
}

void TTzDataSet::UpdateCursorPos() {
  PutCursorOn(active_record_);
}

void TTzDataSet::PutCursorOn(int i) {
  if (record_count_ == 0 || cursor_record_ == i) return;
  OwnUpdate guard(own_update_);
  switch (SlotBookmarkFlag(i)) {
    case bfCurrent:
      source_->SetToBookmark(SlotRecNo(i));
      break;
    case bfBOF:
      source_->_First();
      break;
    default:
      source_->_Last();
      break;
  }
  cursor_record_ = i;
}

// Reads the record after the last slot; -1 when there is none, 1 when the
// window was full and its first slot was dropped, else 0.
int TTzDataSet::GetNextRecord() {
  if (record_count_ == 0) return -1;
  PutCursorOn(record_count_ - 1);
  OwnUpdate guard(own_update_);
  if (!FillSlot(scratch_.data(), Fill::kNext)) {
    cursor_record_ = -1;
    return -1;
  }
  int shift = 0;
  if (record_count_ == buffer_count_) {
    std::rotate(slots_.begin(), slots_.begin() + 1, slots_.begin() + record_count_);
    --active_record_;
    shift = 1;
  } else {
    ++record_count_;
  }
  slots_[record_count_ - 1] = scratch_;
  cursor_record_ = record_count_ - 1;
  return shift;
}

// Reads the record before the first slot and puts it in front (the other
// slots move one place up; the last is dropped when the window is full);
// false when there is none.
bool TTzDataSet::GetPriorRecord() {
  if (record_count_ == 0) return false;
  PutCursorOn(0);
  OwnUpdate guard(own_update_);
  if (!FillSlot(scratch_.data(), Fill::kPrior)) {
    cursor_record_ = -1;
    return false;
  }
  if (record_count_ < buffer_count_) ++record_count_;
  std::rotate(slots_.begin(), slots_.begin() + record_count_ - 1, slots_.begin() + record_count_);
  slots_[0] = scratch_;
  ++active_record_;
  if (active_record_ >= record_count_) active_record_ = record_count_ - 1;
  cursor_record_ = 0;
  return true;
}

// The window from the table's current record on (it goes into slot 0).
void TTzDataSet::ReadWindowForward() {
  OwnUpdate guard(own_update_);
  if (!FillSlot(slots_[0].data(), Fill::kCurrent)) {
    ClearWindow();
    return;
  }
  record_count_ = 1;
  active_record_ = 0;
  cursor_record_ = 0;
  bof_ = eof_ = false;
  while (record_count_ < buffer_count_ && GetNextRecord() >= 0) {
  }
  UpdateCursorPos();
}

// The window around the table's current record, which becomes the active
// record at index `keep_active` where the records before it allow. With
// keep_position, a table left at its end or beginning by the operation
// before is put back there afterwards (so dEOF and dBOF answer as the
// operation left them); otherwise the table ends on the active record.
void TTzDataSet::ReadWindowAroundCursor(int keep_active, bool keep_position) {
  OwnUpdate guard(own_update_);
  int32_t where_recno = 0;
  int where = keep_position ? source_->GetBookmark(where_recno) : bfCurrent;
  ClearWindow();
  if (buffer_count_ == 0) return;
  bool ok = FillSlot(slots_[0].data(), Fill::kCurrent);
  // At the end of the table the last record stands in for the current one.
  if (!ok) ok = FillSlot(slots_[0].data(), Fill::kPrior);
  if (!ok) return;
  record_count_ = 1;
  active_record_ = 0;
  cursor_record_ = 0;
  bof_ = eof_ = false;
  keep_active = std::clamp(keep_active, 0, buffer_count_ - 1);
  if (where == bfEOF) keep_active = buffer_count_ - 1;
  while (active_record_ < keep_active && GetPriorRecord()) {
  }
  while (record_count_ < buffer_count_ && GetNextRecord() >= 0) {
  }
  while (record_count_ < buffer_count_ && GetPriorRecord()) {
  }
  UpdateCursorPos();
  if (where == bfEOF) {
    source_->_Next();  // from the last record to the end again
    cursor_record_ = -1;
    eof_ = true;
  } else if (where == bfBOF) {
    source_->_First();
    source_->_Prior();  // the beginning state on the first record
    cursor_record_ = -1;
    bof_ = true;
  }
}

void TTzDataSet::UpdateBufferCount() {
  int count = 1;
  for (TTzDataLink* l : source_->Links()) count = std::max(count, l->BufferCount());
  if (!Active()) return;
  if (count == buffer_count_) return;
  if (count < record_count_) {
    // Keep the active record: drop slots from the front first.
    int drop_front = std::max(0, active_record_ - (count - 1));
    slots_.erase(slots_.begin(), slots_.begin() + drop_front);
    active_record_ -= drop_front;
    if (cursor_record_ >= 0) cursor_record_ -= drop_front;
    record_count_ -= drop_front;
    if (record_count_ > count) record_count_ = count;
    if (cursor_record_ < 0 || cursor_record_ >= record_count_) cursor_record_ = -1;
  }
  slots_.resize(count);
  for (auto& s : slots_) s.resize(record_size_, 0);
  buffer_count_ = count;
  if (state_ == dsBrowse && record_count_ > 0) {
    while (record_count_ < buffer_count_ && GetNextRecord() >= 0) {
    }
    while (record_count_ < buffer_count_ && GetPriorRecord()) {
    }
    UpdateCursorPos();
  }
  DataEvent(deDataSetChange, 0);
}

}  // namespace kelvane
