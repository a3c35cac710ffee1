/*
 * Walks a table by moving the engine's own position: each move first selects the area, then reads
 * the outcome from the area's end flags. The area number is asked for anew on each call, so a
 * table closed in between gives empty answers or false. Moves leave the area selected and changed;
 * a caller that must hide a walk puts a SavedPosition around it. WalkIndex steps through the index
 * hooks alone and loads a record only at the end.
 */
#include "components/table_cursor.h"

#include <algorithm>
#include <cstdlib>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/hooks.h"
#include "engine/base/scope_guards.h"
#include "engine/table/navigation.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

// Numbers of 0 or less mean no open table and are not passed to AreaAt.
WorkArea* AreaOf(int n) {
  return n > 0 ? AreaAt(n) : nullptr;
}

}  // namespace

// The selection and error state are copied even for a closed area; open_ then keeps the destructor
// from touching a table opened there later.
SavedPosition::SavedPosition(int area)
    : area_(area),
      selected_(Eng().CurrentArea),
      err_code_(Eng().ErrCode),
      err_text_(Eng().ErrText),
      hidden_(std::make_unique<ErrorsHidden>()) {
  WorkArea* a = AreaOf(area_);
  open_ = a != nullptr;
  if (!open_) return;
  record_no_ = a->Dbf.RecordNo;
  eof_ = a->Dbf.AtEof;
  bof_ = a->Dbf.AtBof;
  rec_buf_ = a->Dbf.RecBuf;
  if (a->Image && a->ImageSize) image_.assign(a->Image, a->Image + a->ImageSize);
}

// The area is looked up again because the table may have been closed inside the scope. hidden_ is
// destroyed only after this body, so the moves back run with error display off, and the error
// state is restored last to undo what they set.
SavedPosition::~SavedPosition() {
  WorkArea* a = open_ ? AreaOf(area_) : nullptr;
  if (a) {
    Eng().CurrentArea = static_cast<uint8_t>(area_);
    TableDesc& d = a->Dbf;
    // Put the table (and its controlling index) back on the saved record,
    // then restore the exact state, flags and unposted image included.
    if (record_no_ >= 1 && record_no_ <= d.RecordCount && !eof_) {
      GO(record_no_);
    } else if (eof_ && d.RecordCount > 0) {
      // End of file has no record number to go to, so it is reached by stepping once past the last
      // row.
      GoBottom();
      SKIP(1);
    }
    d.RecordNo = record_no_;
    d.AtEof = eof_;
    d.AtBof = bof_;
    if (rec_buf_.size() == d.RecBuf.size()) d.RecBuf = rec_buf_;
    // The sizes must still match: the bytes are copied into the area's own image, which a longer
    // saved image would overrun.
    if (a->Image && a->ImageSize == image_.size())
      std::copy(image_.begin(), image_.end(), a->Image);
  }
  Eng().CurrentArea = static_cast<uint8_t>(selected_);
  Eng().ErrCode = err_code_;
  Eng().ErrText = err_text_;
}

TableCursor::TableCursor(std::function<int()> area) : area_(std::move(area)) {}

int TableCursor::FieldCount() const {
  WorkArea* a = AreaOf(area_());
  return a ? static_cast<int>(a->Dbf.Fields.size()) : 0;
}

std::string TableCursor::FieldName(int column) const {
  WorkArea* a = AreaOf(area_());
  if (!a || column < 0 || column >= static_cast<int>(a->Dbf.Fields.size())) return {};
  return a->Dbf.Fields[column].Name;
}

int TableCursor::FieldLength(int column) const {
  WorkArea* a = AreaOf(area_());
  if (!a || column < 0 || column >= static_cast<int>(a->Dbf.Fields.size())) return 0;
  return a->Dbf.Fields[column].Len;
}

int32_t TableCursor::ExactRowCount() {
  WorkArea* a = AreaOf(area_());
  if (!a) return 0;
  // Without a filter and with deleted records shown, every record is a row.
  if (a->Filter || Eng().HideDeleted) return -1;
  // RecCount takes no area argument, so the table's area is selected for the call and the old
  // selection put back afterwards.
  int selected = Eng().CurrentArea;
  ErrorsHidden hidden;
  uint16_t code = Eng().ErrCode;
  std::string text = Eng().ErrText;
  Eng().CurrentArea = static_cast<uint8_t>(area_());
  int32_t count = kelvane::RecCount();
  Eng().CurrentArea = static_cast<uint8_t>(selected);
  Eng().ErrCode = code;
  Eng().ErrText = text;
  return count;
}

int32_t TableCursor::CurrentRecNo() const {
  WorkArea* a = AreaOf(area_());
  if (!a) return 0;
  const TableDesc& d = a->Dbf;
  if (d.RecordCount <= 0 || d.AtEof || d.RecordNo < 1 || d.RecordNo > d.RecordCount) return 0;
  return d.RecordNo;
}

int32_t TableCursor::RecNo() const {
  WorkArea* a = AreaOf(area_());
  return a ? a->Dbf.RecordNo : 0;
}

bool TableCursor::Enter() {
  int n = area_();
  if (!AreaOf(n)) return false;
  Eng().CurrentArea = static_cast<uint8_t>(n);
  return true;
}

bool TableCursor::First() {
  return Enter() && GoTop() && !CurrentWorkArea()->Dbf.AtEof;
}

bool TableCursor::Last() {
  return Enter() && GoBottom() && !CurrentWorkArea()->Dbf.AtEof;
}

bool TableCursor::Next() {
  if (!Enter() || CurrentWorkArea()->Dbf.AtEof) return false;
  return SKIP(1) && !CurrentWorkArea()->Dbf.AtEof;
}

// Unlike Next, this has no end-of-file test at the start, so a walk can turn back from there.
bool TableCursor::Prior() {
  if (!Enter()) return false;
  if (!SKIP(-1)) return false;
  return !CurrentWorkArea()->Dbf.AtBof;
}

bool TableCursor::Seek(int32_t recno) {
  if (!Enter()) return false;
  if (recno < 1 || recno > CurrentWorkArea()->Dbf.RecordCount) return false;
  // Visibility is tested only after the move, so a false answer for a hidden record still leaves
  // the area on it.
  return GO(recno) && !CurrentWorkArea()->Dbf.AtEof && RecordVisible();
}

bool TableCursor::CanWalkIndex() {
  if (!Enter()) return false;
  const WorkArea* a = CurrentWorkArea();
  const IndexHooks& ix = Eng().Hooks.index;
  return !a->Filter && !Eng().HideDeleted && ix.HasControllingIndex && ix.HasControllingIndex() &&
         ix.FindNextRec && ix.FindPriorRec && !a->Dbf.AtEof && a->Dbf.RecordCount != 0;
}

// With n = -3 and two rows before the current one, the third step returns the same record or a
// number below 1; pos stays on the second row and the result is 2.
int TableCursor::WalkIndex(int n, const std::function<bool(int32_t recno)>& each) {
  if (!CanWalkIndex()) return 0;
  WorkArea* a = CurrentWorkArea();
  const IndexHooks& ix = Eng().Hooks.index;
  int moved = 0;
  int32_t pos = a->Dbf.RecordNo;
  // Held across the whole walk, the calls of `each` included, and released before the final record
  // is loaded.
  HeldLock read_lock(ix.SetReadSemaphoreProc);
  while (moved < std::abs(n)) {
    int32_t before = pos;
    pos = n > 0 ? ix.FindNextRec() : ix.FindPriorRec();
    if (pos == before || pos < 1) {  // the index ends here
      pos = before;
      break;
    }
    // Counted before `each` is asked, so the row at which it answers false is included and is
    // where the cursor stays.
    ++moved;
    if (!each(pos)) break;
  }
  read_lock.Release();
  if (moved > 0) GotoRecord(pos);
  // GotoRecord does not move the index; it stays on `pos` from the walk.
  a->Dbf.AtEof = a->Dbf.AtBof = false;
  return moved;
}

std::vector<std::string> TableCursor::FieldTexts() const {
  std::vector<std::string> texts;
  WorkArea* a = AreaOf(area_());
  if (!a) return texts;
  const TableDesc& d = a->Dbf;
  for (const FieldEntry& f : d.Fields) {
    // A field reaching past the record buffer gives an empty text instead of being skipped, which
    // keeps the texts in step with the column numbers.
    if (static_cast<size_t>(f.Offset) + f.Len > d.RecBuf.size()) {
      texts.emplace_back();
      continue;
    }
    std::string bytes(reinterpret_cast<const char*>(d.RecBuf.data()) + f.Offset, f.Len);
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
    texts.push_back(std::move(bytes));
  }
  return texts;
}

bool TableCursor::Deleted() const {
  WorkArea* a = AreaOf(area_());
  // The first byte of a dBASE record is its deletion mark; the fields follow it.
  return a && !a->Dbf.RecBuf.empty() && a->Dbf.RecBuf[0] == '*';
}

}  // namespace kelvane
