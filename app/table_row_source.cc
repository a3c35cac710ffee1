#include "app/table_row_source.h"

#include <cstdlib>

#include "app/cp437.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/hooks.h"
#include "engine/table/navigation.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::app {
namespace {

WorkArea* AreaOf(int n) {
  return n > 0 ? AreaAt(n) : nullptr;
}

}  // namespace

TableRowSource::TableRowSource(std::function<int()> area) : area_(std::move(area)) {}

int TableRowSource::ColumnCount() const {
  WorkArea* a = AreaOf(area_());
  return a ? static_cast<int>(a->Dbf.Fields.size()) : 0;
}

QString TableRowSource::ColumnTitle(int column) const {
  WorkArea* a = AreaOf(area_());
  if (!a || column < 0 || column >= static_cast<int>(a->Dbf.Fields.size())) return {};
  return FromCp437(a->Dbf.Fields[column].Name);
}

int TableRowSource::ColumnChars(int column) const {
  WorkArea* a = AreaOf(area_());
  if (!a || column < 0 || column >= static_cast<int>(a->Dbf.Fields.size())) return 0;
  return a->Dbf.Fields[column].Len;
}

int32_t TableRowSource::ExactRowCount() {
  WorkArea* a = AreaOf(area_());
  if (!a) return 0;
  // Without a filter and with deleted records shown, every record is a row.
  if (a->Filter || Eng().HideDeleted) return -1;
  int selected = Eng().CurrentArea;
  bool show = DisableShowErrors();
  uint16_t code = Eng().ErrCode;
  std::string text = Eng().ErrText;
  Eng().CurrentArea = static_cast<uint8_t>(area_());
  int32_t count = kelvane::RecCount();
  Eng().CurrentArea = static_cast<uint8_t>(selected);
  Eng().ErrCode = code;
  Eng().ErrText = text;
  if (show) EnableShowErrors();
  return count;
}

int32_t TableRowSource::CurrentRecNo() {
  WorkArea* a = AreaOf(area_());
  if (!a) return 0;
  const TableDesc& d = a->Dbf;
  if (d.RecordCount <= 0 || d.AtEof || d.RecordNo < 1 || d.RecordNo > d.RecordCount) return 0;
  return d.RecordNo;
}

bool TableRowSource::Enter() {
  int n = area_();
  WorkArea* a = AreaOf(n);
  if (!a) return false;
  Eng().CurrentArea = static_cast<uint8_t>(n);
  return true;
}

void TableRowSource::BeginWalk() {
  saved_ = Saved{};
  saved_.selected = Eng().CurrentArea;
  saved_.err_code = Eng().ErrCode;
  saved_.err_text = Eng().ErrText;
  saved_.show_errors = DisableShowErrors();
  WorkArea* a = AreaOf(area_());
  open_ = a != nullptr;
  if (!open_) return;
  saved_.record_no = a->Dbf.RecordNo;
  saved_.eof = a->Dbf.AtEof;
  saved_.bof = a->Dbf.AtBof;
  saved_.rec_buf = a->Dbf.RecBuf;
  if (a->Image && a->ImageSize) saved_.image.assign(a->Image, a->Image + a->ImageSize);
}

void TableRowSource::EndWalk() {
  if (open_ && Enter()) {
    WorkArea* a = CurrentWorkArea();
    TableDesc& d = a->Dbf;
    // Put the table (and its controlling index) back on the saved record,
    // then restore the exact state, flags and unposted image included.
    if (saved_.record_no >= 1 && saved_.record_no <= d.RecordCount && !saved_.eof) {
      GO(saved_.record_no);
    } else if (saved_.eof && d.RecordCount > 0) {
      GoBottom();
      SKIP(1);
    }
    d.RecordNo = saved_.record_no;
    d.AtEof = saved_.eof;
    d.AtBof = saved_.bof;
    if (saved_.rec_buf.size() == d.RecBuf.size()) d.RecBuf = saved_.rec_buf;
    if (a->Image && a->ImageSize == saved_.image.size())
      std::copy(saved_.image.begin(), saved_.image.end(), a->Image);
  }
  Eng().CurrentArea = static_cast<uint8_t>(saved_.selected);
  Eng().ErrCode = saved_.err_code;
  Eng().ErrText = saved_.err_text;
  if (saved_.show_errors) EnableShowErrors();
}

bool TableRowSource::First() {
  return Enter() && GoTop() && !CurrentWorkArea()->Dbf.AtEof;
}

bool TableRowSource::Last() {
  return Enter() && GoBottom() && !CurrentWorkArea()->Dbf.AtEof;
}

bool TableRowSource::Next() {
  if (!Enter() || CurrentWorkArea()->Dbf.AtEof) return false;
  return SKIP(1) && !CurrentWorkArea()->Dbf.AtEof;
}

bool TableRowSource::Prior() {
  if (!Enter()) return false;
  if (!SKIP(-1)) return false;
  return !CurrentWorkArea()->Dbf.AtBof;
}

bool TableRowSource::Seek(int32_t recno) {
  if (!Enter()) return false;
  if (recno < 1 || recno > CurrentWorkArea()->Dbf.RecordCount) return false;
  return GO(recno) && !CurrentWorkArea()->Dbf.AtEof && RecordVisible();
}

int TableRowSource::Walk(int n, const std::function<bool(int32_t recno)>& each) {
  if (!Enter()) return 0;
  WorkArea* a = CurrentWorkArea();
  const IndexHooks& ix = Eng().Hooks.index;
  bool index_only = !a->Filter && !Eng().HideDeleted && ix.HasControllingIndex &&
                    ix.HasControllingIndex() && ix.FindNextRec && ix.FindPriorRec;
  if (!index_only || a->Dbf.AtEof || a->Dbf.RecordCount == 0) return GridRowSource::Walk(n, each);
  int moved = 0;
  int32_t pos = a->Dbf.RecordNo;
  if (ix.SetReadSemaphoreProc) ix.SetReadSemaphoreProc(true);
  while (moved < std::abs(n)) {
    int32_t before = pos;
    pos = n > 0 ? ix.FindNextRec() : ix.FindPriorRec();
    if (pos == before || pos < 1) {  // the index ends here
      pos = before;
      break;
    }
    ++moved;
    if (!each(pos)) break;
  }
  if (ix.SetReadSemaphoreProc) ix.SetReadSemaphoreProc(false);
  if (moved > 0) GotoRecord(pos);
  // GotoRecord does not move the index; it stays on `pos` from the walk.
  a->Dbf.AtEof = a->Dbf.AtBof = false;
  return moved;
}

int32_t TableRowSource::RecNo() {
  WorkArea* a = AreaOf(area_());
  return a ? a->Dbf.RecordNo : 0;
}

QStringList TableRowSource::Cells() {
  QStringList cells;
  WorkArea* a = AreaOf(area_());
  if (!a) return cells;
  const TableDesc& d = a->Dbf;
  for (const FieldEntry& f : d.Fields) {
    if (static_cast<size_t>(f.Offset) + f.Len > d.RecBuf.size()) {
      cells << QString();
      continue;
    }
    std::string bytes(reinterpret_cast<const char*>(d.RecBuf.data()) + f.Offset, f.Len);
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) bytes.pop_back();
    cells << FromCp437(bytes);
  }
  return cells;
}

bool TableRowSource::Deleted() {
  WorkArea* a = AreaOf(area_());
  return a && !a->Dbf.RecBuf.empty() && a->Dbf.RecBuf[0] == '*';
}

}  // namespace kelvane::app
