/*
 * Moves the record pointer by loading one record after another until a visible one is found, an
 * end is reached or an error occurs. The next number comes from the index hooks when a controlling
 * index is open, otherwise from counting up or down. Load fills the buffer and then the image, and
 * RecordVisible judges what is in that buffer, so a record must be loaded before it can be tested.
 * GoToEnd sets the shared end-of-file position.
 */
#include "engine/table/navigation.h"

#include <cstring>

#include "engine/base/errors.h"
#include "engine/base/scope_guards.h"
#include "engine/table/dbf_file.h"
#include "engine/table/record_image.h"
#include "engine/table/table_io.h"

namespace kelvane {
namespace {

// The hooks are optional. The wrappers below answer 0 or false or do nothing when one is not set,
// so the movements also run without an index engine.
IndexHooks& Ix() {
  return Eng().Hooks.index;
}

// Whether movements follow a controlling index.
bool Indexed() {
  return Ix().HasControllingIndex && Ix().HasControllingIndex();
}
int32_t FindFirst() {
  return Ix().FindFirstRec ? Ix().FindFirstRec() : 0;
}
int32_t FindLast() {
  return Ix().FindLastRec ? Ix().FindLastRec() : 0;
}
int32_t FindNext() {
  return Ix().FindNextRec ? Ix().FindNextRec() : 0;
}
int32_t FindPrior() {
  return Ix().FindPriorRec ? Ix().FindPriorRec() : 0;
}
bool IndexAtEnd() {
  return Ix().IndexEof && Ix().IndexEof();
}
bool IndexAtBegin() {
  return Ix().IndexBof && Ix().IndexBof();
}
void SyncIndex() {
  if (Ix().SyncIndex) Ix().SyncIndex(false);
}
void StoreKeys() {
  if (Ix().StoreCurrentKeys) Ix().StoreCurrentKeys();
}

// The end-of-file position: RecordCount + 1, AtEof, blank image and buffer.
void GoToEnd(WorkArea& a, bool indexed) {
  BlankRecord(a);
  // With 10 records RecordNo becomes 11, a number that dEOF recognizes as past the end.
  a.Dbf.RecordNo = a.Dbf.RecordCount + 1;
  a.Dbf.AtEof = true;
  if (indexed) SyncIndex();
}

// Reads record n and converts it; false with the error set.
bool Load(WorkArea& a, int32_t n) {
  // The image is converted only after a successful read, so a failure leaves it matching the old
  // buffer.
  if (!GetDbfRecord(a.Dbf, n)) return false;
  RecordToImage(a);
  return true;
}

std::string DbfQuoted(const WorkArea& a) {
  return "Database \"" + a.Dbf.Path + "\"";
}

}  // namespace

bool GetDbfRecord(TableDesc& d, int32_t n) {
  if (n < 1 || n > d.RecordCount) {
    SetError(kErrBeyondRange,
             "Invalid record number = " + std::to_string(n) + " (" + d.Path + ")  [GetDbfRecord]");
    return false;
  }
  d.AtEof = false;
  d.AtBof = false;
  // Read into a scratch block so that a failed read leaves RecBuf as it was.
  static std::vector<uint8_t>& scratch = *new std::vector<uint8_t>();  // lives past exit handlers
  // The scratch block is shared by all tables and only grows, so it may be longer than this
  // record; the length checks use RecLen, not its size.
  if (scratch.size() < d.RecLen) scratch.resize(d.RecLen);
  const uint64_t at = RecordOffset(d, n);
  size_t done = 0;
  if (uint16_t rc = Eng().Fs->ReadAt(d.FileHandle, at, scratch.data(), d.RecLen, &done)) {
    SetError(rc, "File:  " + d.Path + "  [GetDbfRecord]");
    return false;
  }
  if (done < d.RecLen) {
    SetError(kErrUnexpectedEof, "File:  " + d.Path + "  [GetDbfRecord]");
    return false;
  }
  // Buffer and record number change only here, after a complete read, so they keep describing the
  // same record.
  if (d.RecBuf.size() != d.RecLen) d.RecBuf.resize(d.RecLen);
  std::memcpy(d.RecBuf.data(), scratch.data(), d.RecLen);
  d.RecordNo = n;
  return true;
}

void RefreshCount(WorkArea& a) {
  // A RecLen of 0 gives no way to count records, and an exclusive table cannot grow through other
  // programs.
  if (a.Exclusive || a.Dbf.RecLen == 0) return;
  uint64_t size = 0;
  // If the size cannot be had, the old count stays and no error is set. Otherwise, with HeaderLen
  // 65 and RecLen 20, a file of 130 bytes counts as 3 records and the incomplete tail is ignored.
  if (Eng().Fs->Size(a.Dbf.FileHandle, &size) != 0) return;
  a.Dbf.RecordCount = WholeRecords(a.Dbf, size);
}

void RefreshCount() {
  if (WorkArea* a = CurrentWorkArea()) RefreshCount(*a);
}

bool RecordVisible() {
  WorkArea* a = CurrentWorkArea();
  if (!a) return false;
  // The deletion byte is tested first, so a hidden deleted record never reaches the filter. A
  // filter without an expression engine to evaluate it hides nothing.
  if (Eng().HideDeleted && !a->Dbf.RecBuf.empty() && a->Dbf.RecBuf[0] == '*') return false;
  if (a->Filter && Eng().Hooks.expr.EvaluateLogical) {
    return Eng().Hooks.expr.EvaluateLogical(a->Filter);
  }
  return true;
}

bool GoTop() {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("GoTop")) return false;
  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  // An empty table is no error here; the position is left as it is.
  if (d.RecordCount == 0) return true;
  const bool ix = Indexed();
  HeldLock read(Ix().SetReadSemaphoreProc, ix);
  int32_t n = ix ? FindFirst() : 1;
  if (!Load(a, n)) return false;
  while (!RecordVisible() && !d.AtEof && e.ErrCode == 0) {
    if (ix) {
      n = FindNext();
      // Running off the index is turned into a number past the count, so both orders reach GoToEnd
      // by the same test below.
      if (IndexAtEnd()) n = d.RecordCount + 1;
    } else {
      ++n;
    }
    if (n <= d.RecordCount) {
      // The result can be ignored because a failed load sets ErrCode, which ends the loop.
      Load(a, n);
    } else {
      GoToEnd(a, ix);
    }
  }
  if (ix) StoreKeys();
  read.Release();
  return e.ErrCode == 0;
}

bool GoBottom() {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("GoBottom")) return false;
  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  // Records appended by others must be counted first, or the old last record would be taken for
  // the bottom.
  RefreshCount(a);
  if (d.RecordCount == 0) return true;
  const bool ix = Indexed();
  HeldLock read(Ix().SetReadSemaphoreProc, ix);
  int32_t n = ix ? FindLast() : d.RecordCount;
  if (!Load(a, n)) return false;
  bool at_start = false;
  while (!RecordVisible() && !at_start && e.ErrCode == 0) {
    if (ix) {
      n = FindPrior();
      at_start = IndexAtBegin();
    } else {
      at_start = d.AtBof;
      --n;
    }
    // In record order n itself ends the search: with 3 hidden records it runs 3, 2, 1, 0, and 0
    // leads to GoToEnd with RecordNo 4.
    if (n >= 1 && !at_start) {
      Load(a, n);
      at_start = ix ? IndexAtBegin() : d.AtBof;
    } else {
      // No visible record: a table without one ends at end of file.
      at_start = true;
      GoToEnd(a, ix);
    }
  }
  if (ix) StoreKeys();
  read.Release();
  return e.ErrCode == 0;
}

namespace {

// The record one step on (`forward`) or back from `pos` in index order;
// *hit_end when the index has no further entry.
int32_t NextInIndex(bool forward, int32_t pos, bool* hit_end) {
  // The index signals its end by returning the record it was already on: if 7 is the last entry,
  // stepping on from 7 gives 7 again.
  const int32_t next = forward ? FindNext() : FindPrior();
  *hit_end = next == pos;
  return next;
}

// The record one step on or back from the current one in record order;
// *hit_end at either end of the table (records another program appended
// become visible here).
int32_t NextInTable(WorkArea& a, bool forward, bool* hit_end) {
  TableDesc& d = a.Dbf;
  if (!forward) {
    *hit_end = d.RecordNo - 1 <= 0;
    // At either end a valid record number is still returned, so that the Load in SKIP succeeds;
    // stepping back from record 1 gives 1 with *hit_end set.
    return *hit_end ? 1 : d.RecordNo - 1;
  }
  const int32_t pos = d.RecordNo + 1;
  // The file size is asked for only when the step leaves the known count. At record 5 of 5, pos is
  // 6; if another program has added two records, the count becomes 7 and 6 is returned.
  if (pos > d.RecordCount) RefreshCount(a);
  *hit_end = pos > d.RecordCount;
  return *hit_end ? d.RecordCount : pos;
}

}  // namespace

bool SKIP(int32_t n) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("SKIP()")) return false;
  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  if (n == 0) {
    if (d.RecordCount > 0 && !d.AtEof) {
      Load(a, d.RecordNo);
    } else {
      BlankRecord(a);
    }
    return e.ErrCode == 0;
  }
  if (d.AtEof && n > 0) {
    SetError(kErrBeyondRange, DbfQuoted(a) + " is past EOF. [SKIP]");
    return false;
  }
  if (d.RecordCount == 0) {
    d.AtBof = d.AtEof = true;
    SetError(kErrBeyondRange, DbfQuoted(a) + " is empty. [SKIP]");
    return false;
  }
  // Already at the beginning, a further step back is a successful no-op.
  if (d.AtBof && n < 0) return true;
  d.AtBof = d.AtEof = false;
  const bool ix = Indexed();
  int32_t pos = d.RecordNo;
  int32_t moved = 0;
  bool hit_end = false;
  HeldLock read(Ix().SetReadSemaphoreProc, ix);
  // Only visible records count as steps: SKIP(2) from record 3 with 4 hidden loads 4, 5 and 6 and
  // stops on 6.
  while (moved != n && !hit_end) {
    pos = ix ? NextInIndex(n > 0, pos, &hit_end) : NextInTable(a, n > 0, &hit_end);
    if (!Load(a, pos)) return false;
    if (RecordVisible()) moved += n > 0 ? 1 : -1;
  }
  // Tested apart from `moved`, because the end record is loaded again and may be counted. SKIP(1)
  // on the last record brings moved to 1, yet must finish at end of file.
  if (hit_end) {
    if (n > 0) {
      GoToEnd(a, ix);
    } else {
      GoTop();
      // Set after GoTop, whose load clears AtBof.
      d.AtBof = true;
      if (ix && Ix().SetIndexBof) Ix().SetIndexBof(true);
    }
  }
  read.Release();
  if (ix) StoreKeys();
  return e.ErrCode == 0;
}

bool GO(int32_t n) {
  EngineState& e = Eng();
  if (NoDatabaseInUse("GO()")) return false;
  e.ErrCode = 0;
  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  // Only a number past the known count can depend on records appended by others, so the size is
  // not asked for otherwise.
  if (n > d.RecordCount) RefreshCount(a);
  const std::string text =
      "Invalid record number = " + std::to_string(n) + " " + DbfQuoted(a) + " [GO]";
  if (d.RecordCount == 0) {
    d.AtEof = d.AtBof = true;
    BlankRecord(a);
    SetError(kErrBeyondRange, text);
    return false;
  }
  d.AtEof = d.AtBof = false;
  if (n < 1 || n > d.RecordCount) {
    // GO(9) on 5 records leaves RecordNo 6. The buffer and image are not blanked here, unlike in
    // GoToEnd.
    d.RecordNo = d.RecordCount + 1;
    d.AtEof = true;
    SetError(kErrBeyondRange, text);
    return false;
  }
  const bool ix = Indexed();
  HeldLock read(Ix().SetReadSemaphoreProc, ix);
  // The index is synchronized and the keys stored only once the new record is loaded, so a failed
  // read leaves the index alone.
  if (Load(a, n) && ix) {
    SyncIndex();
    StoreKeys();
  }
  read.Release();
  return e.ErrCode == 0;
}

bool GotoRecord(int32_t n) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("GotoRecord")) return false;
  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  // The known count is used without a refresh, and a number beyond it means end of file without an
  // error, where GO reports 212.
  if (n > d.RecordCount) {
    GoToEnd(a, false);
  } else if (n >= 1) {
    Load(a, n);
  } else {
    // Only the code is stored and the position stays; HaltOnError is called below if ShowErrors is
    // set.
    e.ErrCode = kErrBeyondRange;
  }
  if (e.ErrCode && e.ShowErrors) HaltOnError();
  return e.ErrCode == 0;
}

bool dEOF() {
  if (NoDatabaseInUse("dEOF")) return false;
  WorkArea& a = *CurrentWorkArea();
  if (a.Dbf.RecordNo > a.Dbf.RecordCount) {
    RefreshCount(a);
    // AtEof is recorded only if the number is still past the end after the refresh. At record 6 of
    // 5, one appended record makes 6 a real record.
    if (a.Dbf.RecordNo > a.Dbf.RecordCount) a.Dbf.AtEof = true;
  }
  // The table's own end state counts with an index too: GO beyond the last
  // record leaves the index where it was, yet the table is at its end.
  return a.Dbf.AtEof || (Indexed() && IndexAtEnd());
}

bool dBOF() {
  if (NoDatabaseInUse("dBOF")) return false;
  WorkArea& a = *CurrentWorkArea();
  return Indexed() ? IndexAtBegin() : a.Dbf.AtBof;
}

int32_t RecNo() {
  if (NoDatabaseInUse("RecNo")) return 0;
  return CurrentWorkArea()->Dbf.RecordNo;
}

int32_t RecCount() {
  if (NoDatabaseInUse("RecCount")) return 0;
  WorkArea& a = *CurrentWorkArea();
  // This call can raise RecordCount, so a position that was past the end may fall inside the table
  // afterwards.
  RefreshCount(a);
  return a.Dbf.RecordCount;
}

int32_t RecSize() {
  if (NoDatabaseInUse("RecSize")) return 0;
  return CurrentWorkArea()->Dbf.RecLen;
}

}  // namespace kelvane
