#include "engine/table/filter_search.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/read_lease.h"
#include "engine/table/table_io.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

constexpr size_t kSearchBufferMax = 65520;  // largest search block
// Poke's error context quotes the caller's whole text, so its length has to be bounded.
constexpr size_t kPokeContextMax = 100;

}  // namespace

void Set_Filter_To(std::string_view condition) {
  EngineState& e = Eng();
  if (!e.ParserLinked || !e.Hooks.expr.AssignExpr || !e.Hooks.expr.FreeExpr) {
    SetError(kErrInvalidParameter, "VUZeduzo unit not linked in. [Set_Filter_To]");
    return;
  }
  if (NoDatabaseInUse("Set_Filter_To")) return;
  WorkArea& a = *CurrentWorkArea();
  if (a.Filter) e.Hooks.expr.FreeExpr(a.Filter);
  a.Filter = nullptr;
  std::string text = RTrim(condition);
  if (text.empty()) return;
  a.Filter = e.Hooks.expr.AssignExpr(text);
  // A condition must be logical: any other value cannot hide or show a
  // record, so it is refused rather than installed.
  if (a.Filter && e.Hooks.expr.ResultType && e.Hooks.expr.ResultType(a.Filter) != 'L') {
    e.Hooks.expr.FreeExpr(a.Filter);
    a.Filter = nullptr;
    SetError(kErrExpression, "Error in expression : Filter condition is not logical\r\n[" + text +
                                 "]\r\n [Set_Filter_To]");
  }
}

namespace {

// The bytes read at a time: whole records, at most kSearchBufferMax and no
// more than the records left to search; 0 when one record is larger.
int64_t SearchBufferSize(const TableDesc& d, bool from_top) {
  int64_t bytes = int64_t{d.RecLen} * d.RecordCount;
  if (!from_top) bytes -= int64_t{d.RecLen} * d.RecordNo;
  int64_t size = static_cast<int64_t>(kSearchBufferMax);
  if (size > bytes) size = bytes;
  if (size <= 0) return 0;
  return size / d.RecLen * d.RecLen;
}

void UpperNames(char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) bytes[i] = UpperName(bytes[i]);
}

// The field (1-based) of a hit of `len` bytes at byte `p` of a record; 0
// when the hit does not count: the text must lie wholly inside the field
// (neither starting in the deletion byte nor running past the field's end),
// which is not a memo and is the wanted one (0: any).
unsigned FieldOfHit(const TableDesc& d, size_t p, size_t len, unsigned wanted) {
  unsigned f = 1;
  while (f < d.NumFields && d.Fields[f].Offset <= p) ++f;
  const FieldEntry& fe = d.Fields[f - 1];
  if (p < fe.Offset || p + len > size_t{fe.Offset} + fe.Len) return 0;
  if (fe.Type == 'M' || (wanted != 0 && f != wanted)) return 0;
  return f;
}

}  // namespace

void Search(std::string_view text, uint8_t& field, bool from_top) {
  if (NoDatabaseInUse("Search")) return;
  std::string wanted_text = RTrim(text);
  if (wanted_text.empty()) return;
  for (char& c : wanted_text) c = UpperName(c);
  const size_t len = wanted_text.size();

  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  unsigned wanted = field;
  field = 0;
  if (wanted > d.NumFields) wanted = 0;
  if (d.RecLen == 0) return;

  const int64_t size = SearchBufferSize(d, from_top);
  if (size <= 0) return;

  std::unique_ptr<char[]> buffer;
  if (!GuardAllocation("[Search]", [&] { buffer = std::make_unique<char[]>(size); })) return;

  uint64_t pos = d.HeaderLen + (from_top ? 0 : uint64_t{d.RecLen} * d.RecordNo);
  const int32_t start = d.RecordNo;
  // Every hit moves the record pointer, and with an index each move takes
  // the read lock: held across short batches of them instead.
  ReadBatch batch;
  if (!batch.Begin()) return;
  for (;;) {
    if (!batch.Next()) return;
    size_t done = 0;
    uint16_t code = Eng().Fs->ReadAt(d.FileHandle, pos, buffer.get(), size, &done);
    if (code != 0) {
      SetError(code, "File:  " + d.Path + "  [Search]");
      return;
    }
    if (done == 0) break;  // end of the file: not found
    char* region = buffer.get();
    UpperNames(region, done);
    const uint64_t block_start = pos;
    pos += done;

    size_t at = 0;
    while (at + len <= done) {
      const char* hit =
          std::search(region + at, region + done, wanted_text.begin(), wanted_text.end());
      if (hit == region + done) break;
      const size_t idx = static_cast<size_t>(hit - region);
      at = idx + len;  // occurrences never overlap
      const uint64_t o = block_start + idx - d.HeaderLen;
      const int64_t r = static_cast<int64_t>(o / d.RecLen) + 1;
      const unsigned f = FieldOfHit(d, static_cast<size_t>(o % d.RecLen), len, wanted);
      if (f == 0) continue;
      if (r > RecCount()) return;  // bytes after the last whole record
      if (!GO(static_cast<int32_t>(r))) return;
      if (!RecordVisible()) {
        if (!batch.Next()) return;
        continue;
      }
      field = static_cast<uint8_t>(f);
      return;
    }
  }
  field = 0;
  if (start >= 1 && start <= RecCount()) GO(start);
}

std::string Peek(uint8_t field_no, int32_t record_no) {
  if (NoDatabaseInUse("Peek")) return {};
  const TableDesc& d = CurrentWorkArea()->Dbf;
  if (record_no < 1 || record_no > d.RecordCount || field_no > d.NumFields) return {};
  // These defaults describe the deletion byte; field offsets count from the same record start.
  size_t place = 0, width = 1;
  if (field_no > 0) {
    place = d.Fields[field_no - 1].Offset;
    width = d.Fields[field_no - 1].Len;
  }
  std::string out(width, ' ');
  size_t done = 0;
  uint64_t at = RecordOffset(d, record_no) + place;
  uint16_t code = Eng().Fs->ReadAt(d.FileHandle, at, out.data(), width, &done);
  if (code != 0) {
    SetError(code, "File:  " + d.Path + "  [Peek]");
    return {};
  }
  // A read cut short by the end of the file gives a shorter text, not one padded with blanks.
  out.resize(done);
  return out;
}

void Poke(std::string_view text, uint8_t field_no, int32_t record_no) {
  if (NoDatabaseInUse("Poke")) return;
  WorkArea& a = *CurrentWorkArea();
  const TableDesc& d = a.Dbf;
  std::string context = "[Poke(" + std::string(text) + "," + std::to_string(field_no) + "," +
                        std::to_string(record_no) + ")]";
  if (context.size() > kPokeContextMax) context.resize(kPokeContextMax);
  if (!IsExclusive() && (!IsLocked(record_no) || a.LockState == kLockAppend)) {
    SetError(kErrRecordNotLocked, "Record not locked " + context);
    return;
  }
  if (record_no < 1 || record_no > d.RecordCount || field_no > d.NumFields) return;
  size_t place = 0, width = 1;
  if (field_no > 0) {
    place = d.Fields[field_no - 1].Offset;
    width = std::min<size_t>(d.Fields[field_no - 1].Len, text.size());
  }
  if (width == 0) {
    Eng().ErrCode = 0;
    return;
  }
  // Field 0 with an empty text: the deletion byte is left as it is.
  if (text.empty()) {
    Eng().ErrCode = 0;
    return;
  }
  uint64_t at = RecordOffset(d, record_no) + place;
  uint16_t code = Eng().Fs->WriteAt(d.FileHandle, at, text.data(), width);
  Eng().ErrCode = 0;
  if (code != 0) SetError(code, context);
}

}  // namespace kelvane
