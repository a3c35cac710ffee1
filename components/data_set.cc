#include "components/data_set.h"

#include <algorithm>
#include <cstring>

#include "components/component_errors.h"
#include "components/data_link.h"
#include "engine/engine_state.h"

namespace kelvane {
namespace {

std::string LowerText(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Counts the data set's own calls of its source, so that ImageChanged can
// tell them from outside changes of the record image.
struct OwnUpdate {
  explicit OwnUpdate(int& n) : n_(n) { ++n_; }
  ~OwnUpdate() { --n_; }
  int& n_;
};

}  // namespace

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

// --- The window ---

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
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24);
}

void TTzDataSet::SetBookmarkOfSlot(uint8_t* slot, uint8_t flag, int32_t recno) {
  slot[bookmark_flag_offset_] = flag;
  uint32_t v = static_cast<uint32_t>(recno);
  for (int i = 0; i < 4; ++i) slot[bookmark_flag_offset_ + 1 + i] = static_cast<uint8_t>(v >> (8 * i));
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
  if (record_count_ == 0 || cursor_record_ == active_record_) return;
  OwnUpdate guard(own_update_);
  switch (SlotBookmarkFlag(active_record_)) {
    case bfCurrent:
      source_->SetToBookmark(SlotRecNo(active_record_));
      break;
    case bfBOF:
      source_->_First();
      break;
    default:
      source_->_Last();
      break;
  }
  cursor_record_ = active_record_;
}

// Reads the record after the last slot; -1 when there is none, 1 when the
// window was full and its first slot was dropped, else 0.
int TTzDataSet::GetNextRecord() {
  if (record_count_ == 0) return -1;
  int last = record_count_ - 1;
  if (cursor_record_ != last) {
    int saved = active_record_;
    active_record_ = last;
    UpdateCursorPos();
    active_record_ = saved;
  }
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
  if (cursor_record_ != 0) {
    int saved = active_record_;
    active_record_ = 0;
    UpdateCursorPos();
    active_record_ = saved;
  }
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

void TTzDataSet::Insert() {
  CheckBrowseMode();
  if (!can_modify_) RaiseVaruzError(57355);
  DoEvent(BeforeInsert);
  std::vector<uint8_t> blank(record_size_, 0);
  {
    OwnUpdate guard(own_update_);
    source_->ClearFields();
    blank[0] = ' ';
    CopyImageToSlot(blank.data());
  }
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
  bof_ = eof_ = false;
  SetState(dsInsert);
  try {
    DoEvent(OnNewRecord);
  } catch (...) {
    SetState(dsBrowse);
    ReadWindowAroundCursor(active_record_);
    DataEvent(deDataSetChange, 0);
    throw;
  }
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterInsert);
}

void TTzDataSet::Append() {
  CheckBrowseMode();
  if (!can_modify_) RaiseVaruzError(57355);
  DoEvent(BeforeInsert);
  std::vector<uint8_t> blank(record_size_, 0);
  {
    OwnUpdate guard(own_update_);
    source_->ClearFields();
    blank[0] = ' ';
    CopyImageToSlot(blank.data());
  }
  SetBookmarkOfSlot(blank.data(), bfEOF, 0);
  ClearWindow();
  slots_[0] = blank;
  record_count_ = 1;
  bof_ = eof_ = false;
  SetState(dsInsert);
  try {
    DoEvent(OnNewRecord);
  } catch (...) {
    SetState(dsBrowse);
    ReadWindowAroundCursor(0);
    DataEvent(deDataSetChange, 0);
    throw;
  }
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoEvent(AfterInsert);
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
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (record_count_ == 0) RaiseVaruzError(57357);
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforeDelete);
  UpdateCursorPos();
  {
    OwnUpdate guard(own_update_);
    if (source_->_Delete()) ActiveSlot()[0] = '*';
  }
  SetState(dsBrowse);
  ReadWindowAroundCursor(active_record_);
  DoEvent(AfterDelete);
  DataEvent(deDataSetChange, 0);
}

void TTzDataSet::Restore() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (record_count_ == 0) RaiseVaruzError(57357);
  DataEvent(deCheckBrowseMode, 0);
  DoEvent(BeforeRestore);
  UpdateCursorPos();
  {
    OwnUpdate guard(own_update_);
    if (source_->_Restore()) ActiveSlot()[0] = ' ';
  }
  SetState(dsBrowse);
  ReadWindowAroundCursor(active_record_);
  DoEvent(AfterRestore);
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
  auto field = std::make_unique<TTzField>(this, n, t, s, d, from_table ? image_offset : -1,
                                          from_table);
  field->image_real_ = decimals > 0;
  fields_.push_back(std::move(field));
  return fields_.back().get();
}

void TTzDataSet::ClearFields() {
  if (Active()) SetActive(false);
  fields_.clear();
}

TTzField* TTzDataSet::FindField(const std::string& name) const {
  std::string key = LowerText(name);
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
