#include "components/data_set.h"

#include <algorithm>
#include <cstring>

#include "components/component_errors.h"
#include "components/data_link.h"
#include "components/text_util.h"
#include "engine/base/engine_state.h"

namespace kelvane {

TTzDataSet::TTzDataSet(TTzDataSource* source) : source_(source) {}

TTzDataSet::~TTzDataSet() {
  MarkDestroying();
  if (Active()) {
    try {
      SetActive(false);
    } catch (...) {
    }
  }
  fields_.clear();
}

void TTzDataSet::DoEvent(const DataSetNotifyEvent& event) {
  if (event) event(this);
}

// --- Open and close ---

void TTzDataSet::SetActive(bool active) {
  if (Reading()) {
    active_wish_ = active;
    return;
  }
  if (active == Active()) return;
  if (active) {
    DoEvent(BeforeOpen);
    try {
      OpenCursor();
    } catch (...) {
      state_ = dsInactive;
      CloseCursor();
      throw;
    }
    SetState(dsBrowse);
    DoEvent(AfterOpen);
  } else {
    if (!Destroying()) DoEvent(BeforeClose);
    SetState(dsInactive);
    CloseCursor();
    if (!Destroying()) DoEvent(AfterClose);
  }
}

void TTzDataSet::Loaded() {
  if (active_wish_) SetActive(true);
}

void TTzDataSet::OpenCursor() {
  can_modify_ = true;
  int offset = 1;
  for (auto& f : fields_) {
    f->offset_ = offset;
    offset += f->data_size_;
  }
  bookmark_flag_offset_ = offset;
  bookmark_size_ = source_->BookmarkSize();
  if (bookmark_size_ < 4) bookmark_size_ = 4;
  record_size_ = offset + 1 + bookmark_size_;
  scratch_.assign(record_size_, 0);
  OwnUpdate guard(own_update_);
  source_->_First();
  int count = 1;
  for (TTzDataLink* l : source_->Links()) count = std::max(count, l->BufferCount());
  AllocateSlots(count);
  ClearWindow();
  ReadWindowForward();
  bof_ = true;
}

void TTzDataSet::CloseCursor() {
  slots_.clear();
  record_count_ = 0;
  active_record_ = 0;
  cursor_record_ = -1;
  buffer_count_ = 0;
  bof_ = eof_ = true;
}

void TTzDataSet::SetState(TzDataSetState state) {
  if (state_ == state) return;
  state_ = state;
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

void TTzDataSet::CheckActive() const {
  if (!Active()) RaiseVaruzError(57354);
}

// --- Moves ---

void TTzDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  if (state_ == dsEdit || state_ == dsInsert) Post();
}

void TTzDataSet::First() {
  CheckBrowseMode();
  ClearWindow();
  {
    OwnUpdate guard(own_update_);
    source_->_First();
  }
  ReadWindowForward();
  bof_ = true;
  DataEvent(deDataSetChange, 0);
}

void TTzDataSet::Last() {
  CheckBrowseMode();
  ClearWindow();
  {
    OwnUpdate guard(own_update_);
    source_->_Last();
    if (FillSlot(slots_[0].data(), Fill::kCurrent)) {
      record_count_ = 1;
      cursor_record_ = 0;
      bof_ = false;
      while (record_count_ < buffer_count_ && GetPriorRecord()) {
      }
      active_record_ = record_count_ - 1;
      UpdateCursorPos();
    }
  }
  eof_ = true;
  DataEvent(deDataSetChange, 0);
}

int TTzDataSet::MoveBy(int n) {
  CheckBrowseMode();
  int moved = 0;
  if ((n > 0 && !eof_) || (n < 0 && !bof_)) {
    bof_ = eof_ = false;
    int scroll = 0;
    while (n > 0) {
      if (active_record_ < record_count_ - 1) {
        ++active_record_;
      } else {
        int r = GetNextRecord();
        if (r < 0) {
          eof_ = true;
          break;
        }
        scroll += 1;
        active_record_ = record_count_ - 1;
      }
      --n;
      ++moved;
    }
    while (n < 0) {
      if (active_record_ > 0) {
        --active_record_;
      } else {
        if (!GetPriorRecord()) {
          bof_ = true;
          break;
        }
        scroll -= 1;
        active_record_ = 0;
      }
      ++n;
      --moved;
    }
    DataEvent(deDataSetScroll, scroll);
    UpdateCursorPos();
    DataEvent(deDataSetChange, 0);
  }
  return moved;
}

bool TTzDataSet::Next() {
  MoveBy(1);
  return !eof_;
}

bool TTzDataSet::Prior() {
  MoveBy(-1);
  return !bof_;
}

// --- Editing ---

void TTzDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (record_count_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!can_modify_) RaiseVaruzError(57355);
  DoEvent(BeforeEdit);
  UpdateCursorPos();
  SetState(dsEdit);
  DoEvent(AfterEdit);
}

void TTzDataSet::EditFromLink() {
  if (state_ == dsBrowse && record_count_ > 0) {
    UpdateCursorPos();
    {
      OwnUpdate guard(own_update_);
      uint8_t* slot = ActiveSlot();
      if (!FillSlot(slot, Fill::kCurrent)) cursor_record_ = -1;
    }
    DataEvent(deRecordChange, 0);
  }
  Edit();
}

// The common start of Insert and Append: a blank slot holding the source's
// cleared record image, after the checks and BeforeInsert.
std::vector<uint8_t> TTzDataSet::BeginNewRecord() {
  CheckBrowseMode();
  if (!can_modify_) RaiseVaruzError(57355);
  DoEvent(BeforeInsert);
  std::vector<uint8_t> blank(record_size_, 0);
  OwnUpdate guard(own_update_);
  source_->ClearFields();
  blank[0] = ' ';
  CopyImageToSlot(blank.data());
  return blank;
}

// The common end of Insert and Append, once the blank slot is in the
// window: insert state and OnNewRecord. When OnNewRecord throws, the window
// is read again in browse state (an append's from the top, an insert's
// around the active record) and the exception goes on.
void TTzDataSet::EnterInsertState(bool appended) {
  bof_ = eof_ = false;
  SetState(dsInsert);
  try {
    DoEvent(OnNewRecord);
  } catch (...) {
    SetState(dsBrowse);
    ReadWindowAroundCursor(appended ? 0 : active_record_);
    DataEvent(deDataSetChange, 0);
    throw;
  }
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterInsert);
}

void TTzDataSet::Insert() {
  std::vector<uint8_t> blank = BeginNewRecord();
  if (record_count_ == 0) {
    SetBookmarkOfSlot(blank.data(), bfBOF, 0);
    record_count_ = 1;
    active_record_ = 0;
    cursor_record_ = -1;
    slots_[0] = blank;
  } else {
    // The new slot stands before the active record and carries its
    // bookmark (cancelling goes back to that record).
    const uint8_t* active = ActiveSlot();
    std::memcpy(blank.data() + bookmark_flag_offset_, active + bookmark_flag_offset_,
                1 + bookmark_size_);
    if (record_count_ < buffer_count_) ++record_count_;
    std::rotate(slots_.begin() + active_record_, slots_.begin() + record_count_ - 1,
                slots_.begin() + record_count_);
    slots_[active_record_] = blank;
    if (cursor_record_ >= active_record_) ++cursor_record_;
    if (cursor_record_ >= record_count_) cursor_record_ = -1;
  }
  EnterInsertState(false);
}

void TTzDataSet::Append() {
  std::vector<uint8_t> blank = BeginNewRecord();
  SetBookmarkOfSlot(blank.data(), bfEOF, 0);
  ClearWindow();
  slots_[0] = blank;
  record_count_ = 1;
  EnterInsertState(true);
}

bool TTzDataSet::Post() {
  if (state_ != dsEdit && state_ != dsInsert) RaiseVaruzError(57353);
  DataEvent(deUpdateRecord, 0);
  if (!modified_) {
    Cancel();
    return true;
  }
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforePost);
  bool ok;
  {
    OwnUpdate guard(own_update_);
    if (state_ == dsEdit) UpdateCursorPos();
    // The slot holds what the user typed; the image may have been
    // re-read by window moves since.
    CopySlotToImage(ActiveSlot());
    ok = state_ == dsEdit ? source_->_Post() : source_->_Insert();
    if (ok) {
      int32_t recno = 0;
      int flag = source_->GetBookmark(recno);
      SetBookmarkOfSlot(ActiveSlot(), static_cast<uint8_t>(flag), recno);
      cursor_record_ = active_record_;
    } else {
      cursor_record_ = -1;
    }
  }
  // A refused write (lock not granted) keeps the edit, so nothing typed is
  // lost; the caller may try again or cancel.
  if (!ok) return false;
  SetState(dsBrowse);
  ReadWindowAroundCursor(active_record_);
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterPost);
  return true;
}

void TTzDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforeCancel);
  // Back to the record the edit started from (an inserted slot carries the
  // bookmark of the record it stood before).
  cursor_record_ = -1;
  UpdateCursorPos();
  SetState(dsBrowse);
  ReadWindowAroundCursor(active_record_);
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterCancel);
}

// The cancel of a re-synchronisation: the window was just read again from
// where the table stands, which must not move.
void TTzDataSet::CancelAfterReread() {
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforeCancel);
  SetState(dsBrowse);
  DoEvent(AfterCancel);
}

void TTzDataSet::Delete() {
  SetDeletionMark(&TTzDataSource::_Delete, '*', BeforeDelete, AfterDelete);
}

void TTzDataSet::Restore() {
  SetDeletionMark(&TTzDataSource::_Restore, ' ', BeforeRestore, AfterRestore);
}

// Delete and Restore differ only in the source call, the mark the window's
// copy of the record takes when that call succeeds, and their events. A
// record being inserted is not on file yet, so either one cancels it.
void TTzDataSet::SetDeletionMark(bool (TTzDataSource::*mark_on_file)(), uint8_t mark,
                                 const DataSetNotifyEvent& before,
                                 const DataSetNotifyEvent& after) {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (record_count_ == 0) RaiseVaruzError(57357);
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(before);
  UpdateCursorPos();
  {
    OwnUpdate guard(own_update_);
    if ((source_->*mark_on_file)()) ActiveSlot()[0] = mark;
  }
  SetState(dsBrowse);
  ReadWindowAroundCursor(active_record_);
  DoEvent(after);
  DataEvent(deDataSetChange, 0);
}

// --- Notification ---

void TTzDataSet::HoldNotifications() {
  if (++hold_count_ == 1) {
    remembered_state_ = state_;
    pending_event_ = deDataSetChange;
  }
}

void TTzDataSet::ReleaseNotifications() {
  if (hold_count_ == 0) return;
  if (hold_count_ == 1) {
    // Still held while the window is read again, so that nothing reaches
    // the links before the one event below.
    if (Active() && !Designing() && Eng().ErrCode == 0) {
      ReadWindowAroundCursor(active_record_, true);
      if (state_ == dsEdit || state_ == dsInsert) CancelAfterReread();
    }
  }
  if (--hold_count_ > 0) return;
  if (state_ != remembered_state_) DataEvent(deUpdateState, 0);
  if (Active()) DataEvent(pending_event_, 0);
}

void TTzDataSet::Resync() {
  if (hold_count_ > 0 || Designing() || Eng().ErrCode != 0 || !Active()) return;
  ReadWindowAroundCursor(active_record_, true);
  if (state_ == dsEdit || state_ == dsInsert) CancelAfterReread();
  DataEvent(deDataSetChange, 0);
}

void TTzDataSet::ImageChanged() {
  if (own_update_ > 0 || !Active()) return;
  if (uint8_t* slot = ActiveSlot()) {
    CopyImageToSlot(slot);
    if (const uint8_t* image = source_->RecordImage()) slot[0] = image[0] != 0 ? '*' : ' ';
  }
  DataEvent(deRecordChange, 0);
}

void TTzDataSet::DataEvent(int code, intptr_t info) {
  if (code == deFieldChange && state_ != dsCalcFields) {
    modified_ = true;
    if (HasCalcFields() && AutoCalcFields) {
      if (uint8_t* slot = ActiveSlot()) CalculateFields(slot);
    }
    TTzField* field = reinterpret_cast<TTzField*>(info);
    if (field != nullptr && field->OnChange) field->OnChange(field);
  }
  if (hold_count_ > 0) {
    if (code == deLayoutChange || (code == deUpdateState && state_ == dsInactive))
      pending_event_ = deLayoutChange;
    return;
  }
  source_->DataEvent(code, info);
}

// --- Fields ---

TTzField* TTzDataSet::AddField(const std::string& name, char type, int size, int decimals,
                               int image_offset, bool from_table) {
  if (Active()) RaiseVaruzError(57344);
  std::string n = name;
  char t = type;
  int s = size, d = decimals;
  NormaliseFieldDefinition(n, t, s, d);
  if (FindField(n) != nullptr) RaiseVaruzError(57349, {n});
  auto field =
      std::make_unique<TTzField>(this, n, t, s, d, from_table ? image_offset : -1, from_table);
  field->image_real_ = decimals > 0;
  fields_.push_back(std::move(field));
  return fields_.back().get();
}

void TTzDataSet::ClearFields() {
  if (Active()) SetActive(false);
  fields_.clear();
}

TTzField* TTzDataSet::FindField(const std::string& name) const {
  std::string key = AsciiLower(name);
  for (auto& f : fields_)
    if (f->field_name_ == key) return f.get();
  return nullptr;
}

TTzField* TTzDataSet::FieldByName(const std::string& name) const {
  TTzField* f = FindField(name);
  if (f == nullptr) RaiseVaruzError(57347, {name});
  return f;
}

}  // namespace kelvane
