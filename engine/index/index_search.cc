#include "engine/index/index_search.h"

#include <cstdio>

#include "engine/base/conversions.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/expr/dates.h"
#include "engine/expr/expr.h"
#include "engine/index/index_tree.h"
#include "engine/index/keys.h"
#include "engine/index/node_io.h"
#include "engine/index/semaphore.h"
#include "engine/table/navigation.h"
#include "engine/table/work_area.h"

namespace kelvane {
namespace {

WorkArea& CurArea() {
  return *CurrentWorkArea();
}
bool Natural() {
  IndexAreaState* s = IxArea();
  return s && s->naturalOrder;
}
IndexDesc* WorkIndex() {
  return IxSlot(IxState().workOrder);
}

// A record another program appended may be in the index before this
// program has counted it.
int32_t Counted(int32_t r) {
  // With a count of 10 and record 11 from the index, the count is refreshed before the caller
  // moves to 11; r itself is passed on unchanged.
  WorkArea* a = CurrentWorkArea();
  if (a && r > a->Dbf.RecordCount) RefreshCount(*a);
  return r;
}

// Without a current entry the old key stays, which gives Rebuild something to seek.
void KeepKey(IndexDesc& d) {
  if (const NodeEntry* e = CurrentEntry(d)) d.currentKey = e->key;
}

}  // namespace

void ResetPosition(IndexDesc& d) {
  d.nullPos = true;
}

int32_t FirstIn(IndexDesc& d, bool last) {
  IndexEngineState& st = IxState();
  st.foundFlag = false;
  if (last) {
    DescendRightmost(d, d.Root());
  } else {
    DescendLeftmost(d, d.Root());
  }
  // The outermost leaf can be empty, so one step inward is tried before the index is declared
  // empty.
  if (!CurrentEntry(d) && !(last ? StepBack(d) : StepForward(d))) {
    d.atBegin = d.atEnd = true;
    return 0;
  }
  d.atBegin = d.atEnd = false;
  st.foundFlag = true;
  KeepKey(d);
  return CurrentRecno(d);
}

// Lands on the first entry with a key not below `key`, so a miss still leaves a position on the
// next greater key. currentKey is not changed here.
void SeekKey(IndexDesc& d, const std::string& key) {
  Eng().ErrCode = 0;
  IndexEngineState& st = IxState();
  if (CurArea().Dbf.RecordCount == 0) {
    FirstIn(d, false);
    return;
  }
  d.atBegin = d.atEnd = false;
  DescendToKey(d, key);
  const int count = static_cast<int>(d.path.back().node.entries.size());
  // The lower bound may lie after the leaf's last entry while the next greater key starts the
  // following leaf. With 3 entries and index 3, the index is set to 2 so that StepForward can
  // cross over.
  if (d.path.back().index >= count) {
    if (count == 0) {
      // An empty leaf as root: nothing indexed.
      d.atBegin = d.atEnd = true;
      st.foundFlag = false;
      return;
    }
    d.path.back().index = count - 1;
    if (!StepForward(d)) {
      d.atEnd = true;
      // The failed step left the position on the last entry; this puts it after that entry again,
      // where CurrentEntry answers null.
      d.path.back().index = count;  // after the last entry
      st.foundFlag = false;
      return;
    }
  }
  st.foundFlag = CurrentEntry(d)->key == key;
}

// Equal keys stand side by side, so the walk starts at the first and ends at the first different
// key. With A/3, B/7, B/9, a call for (B, 9) seeks B/7 and steps once. On failure the position
// stays where the walk stopped, and foundFlag still tells whether the key itself exists.
bool PositionOn(IndexDesc& d, const std::string& key, int32_t recno) {
  SeekKey(d, key);
  for (;;) {
    const NodeEntry* e = CurrentEntry(d);
    if (!e || e->key != key) return false;
    if (static_cast<int32_t>(e->recno) == recno) return true;
    if (!StepForward(d)) return false;
  }
}

namespace {

// Rebuilds a lost position from the stored key and the table's record.
void Rebuild(IndexDesc& d, const char* context) {
  const int32_t recno = CurArea().Dbf.RecordNo;
  if (PositionOn(d, d.currentKey, recno)) return;
  SeekKey(d, d.currentKey);
  if (d.atEnd) {
    FirstIn(d, true);
    return;
  }
  if (!CurrentEntry(d)) SetError(kErrInternal, context);
}

}  // namespace

int32_t NextIn(IndexDesc& d) {
  IndexEngineState& st = IxState();
  WorkArea& a = CurArea();
  st.foundFlag = false;
  if (a.Dbf.RecordCount == 0) {
    d.atBegin = d.atEnd = true;
    return 0;
  }
  d.atBegin = false;
  // Already past the end: the last record number is returned again. FirstIn clears atEnd, so it is
  // set once more, and the reset position makes a following PriorIn return the last record rather
  // than the one before it.
  if (d.atEnd) {
    int32_t r = FirstIn(d, true);
    ResetPosition(d);
    d.atEnd = true;
    return r;
  }
  if (d.nullPos || !CurrentEntry(d)) {
    Rebuild(d, " [_FindNextRec]");
    if (Eng().ErrCode) return 0;
    // Rebuild leaves atEnd set only when the index has no entry, so this returns 0.
    if (d.atEnd) return CurrentRecno(d);
  }
  const int32_t remembered = CurrentRecno(d);
  if (!StepForward(d)) {
    d.atEnd = true;
    (void)remembered;
    return CurrentRecno(d);
  }
  st.foundFlag = true;
  KeepKey(d);
  return CurrentRecno(d);
}

int32_t PriorIn(IndexDesc& d) {
  IndexEngineState& st = IxState();
  WorkArea& a = CurArea();
  st.foundFlag = false;
  if (a.Dbf.RecordCount == 0) {
    d.atBegin = d.atEnd = true;
    return 0;
  }
  if (d.nullPos) {
    // Past the end: back onto the last key.
    int32_t r = FirstIn(d, true);
    return r;
  }
  d.atEnd = false;
  // Already before the first key: the table's own record number is returned and nothing moves.
  if (d.atBegin) return a.Dbf.RecordNo;
  if (!CurrentEntry(d)) {
    Rebuild(d, " [_FindPriorRec]");
    if (Eng().ErrCode) return 0;
  }
  if (!StepBack(d)) {
    d.atBegin = true;
    return CurrentRecno(d);
  }
  st.foundFlag = true;
  KeepKey(d);
  return CurrentRecno(d);
}

namespace {

int32_t FirstOrLast(bool last) {
  return IndexEntry<int32_t>(0, [&]() -> int32_t {
    IxState().foundFlag = false;
    IndexDesc* d = WorkIndex();
    if (!d) {
      SetError(kErrIndexNotOpen,
               last ? "Index not open. [_FindLastRec]" : "Index not open. [_FindFirstRec]");
      return 0;
    }
    RefreshAnchors();
    return Counted(FirstIn(*d, last));
  });
}

// The record is read again before the sync, because SoftSyncIndex looks for the key of the current
// record. Past the last record there is nothing to reread.
void RereadAfterChange() {
  WorkArea& a = CurArea();
  if (a.Dbf.RecordNo >= 1 && a.Dbf.RecordNo <= a.Dbf.RecordCount) GotoRecord(a.Dbf.RecordNo);
  SoftSyncIndex();
}

// One step along the work index; in natural order one record, held at the first and the last.
int32_t StepRec(bool forward) {
  return IndexEntry<int32_t>(0, [&]() -> int32_t {
    if (!CurrentWorkArea()) return 0;
    IxState().foundFlag = false;
    if (Natural()) {
      // Held at the last (first) record, the table's own end (beginning)
      // flag is the end query's answer: a walk past hidden records stops.
      TableDesc& t = CurArea().Dbf;
      if (forward) {
        if (t.RecordNo < t.RecordCount) return t.RecordNo + 1;
        t.AtEof = true;
        return t.RecordNo;
      }
      if (t.RecordNo > 1) return t.RecordNo - 1;
      t.AtBof = true;
      return t.RecordNo;
    }
    IndexDesc* d = WorkIndex();
    if (!d) {
      SetError(kErrIndexNotOpen,
               forward ? "Index not open. [_FindNextRec]" : "Index not open. [_FindPriorRec]");
      return 0;
    }
    if (RefreshAnchors()) RereadAfterChange();
    return Counted(forward ? NextIn(*d) : PriorIn(*d));
  });
}

}  // namespace

int32_t FindFirstRec() {
  return FirstOrLast(false);
}
int32_t FindLastRec() {
  return FirstOrLast(true);
}

int32_t FindFirst() {
  if (Natural()) {
    IxState().foundFlag = CurrentWorkArea() && CurArea().Dbf.RecordCount > 0;
    return IxState().foundFlag ? 1 : 0;
  }
  return FindFirstRec();
}

int32_t FindLast() {
  if (Natural()) {
    const int32_t n = CurrentWorkArea() ? CurArea().Dbf.RecordCount : 0;
    IxState().foundFlag = n > 0;
    return n;
  }
  return FindLastRec();
}

int32_t FindNextRec() {
  return StepRec(true);
}
int32_t FindPriorRec() {
  return StepRec(false);
}

// Works on slot 1 whatever workOrder says. FirstIn loads the last key into currentKey but clears
// atEnd and sets foundFlag, so both are set after it. With 10 records the table goes to 11, and
// the reset position lets PriorIn come back onto the last key.
void GoToIndexEnd() {
  IndexDesc* d = IxSlot(1);
  WorkArea& a = CurArea();
  if (d) FirstIn(*d, true);
  GotoRecord(a.Dbf.RecordCount + 1);
  if (d) {
    d->atEnd = true;
    ResetPosition(*d);
  }
  IxState().foundFlag = false;
}

bool FoundFlag() {
  return IxState().foundFlag;
}

namespace {

// Seeks `key` in `d`; on the controlling index (slot 1) the table goes to
// the first visible record from there. True when an entry equal to the key
// (its first `cmp_len` bytes for characters) stands there, on a visible
// record for the controlling index.
bool SeekForFind(IndexDesc& d, const std::string& key, int cmp_len, int slot) {
  SeekKey(d, key);
  if (d.atEnd) {
    if (d.path.back().index > 0) --d.path.back().index;
    d.nullPos = false;
  }
  const NodeEntry* e = CurrentEntry(d);
  if (e && slot == 1) {
    GotoRecord(Counted(static_cast<int32_t>(e->recno)));
    while (!RecordVisible() && !d.atEnd && Eng().ErrCode == 0) {
      const int32_t r = Counted(NextIn(d));
      if (d.atEnd) break;
      GotoRecord(r);
    }
  }
  e = CurrentEntry(d);
  // Numbers and dates compare as numbers: a key of -0 is found by 0.
  const bool found = e && !d.atEnd &&
                     (d.charKey ? std::memcmp(e->key.data(), key.data(), cmp_len) == 0
                                : CompareKey(d, e->key, key) == 0);
  return found && !(slot == 1 && !RecordVisible());
}

// Steps `d`, standing on the first entry of `key`, to the entry of record
// `recno` among the equal keys; false when there is none.
bool StepToRecord(IndexDesc& d, const std::string& key, int32_t recno) {
  for (;;) {
    const NodeEntry* e = CurrentEntry(d);
    if (!e || e->key != key) break;
    if (static_cast<int32_t>(e->recno) == recno) break;
    if (!StepForward(d)) {
      d.atEnd = true;
      break;
    }
  }
  const NodeEntry* e = CurrentEntry(d);
  return e && e->key == key && static_cast<int32_t>(e->recno) == recno;
}

// Brings index `d` of `slot` to the current record; false (the error set)
// when the index lacks the record's key.
bool SyncSlot(IndexDesc& d, int slot, WorkArea& a) {
  IndexEngineState& st = IxState();
  if (a.Dbf.RecordNo == 0 || a.Dbf.RecordNo > a.Dbf.RecordCount) {
    FirstIn(d, true);
    // An empty table stays at record 0, where it stands.
    if (a.Dbf.RecordCount > 0 && a.Dbf.RecordNo <= a.Dbf.RecordCount)
      GotoRecord(a.Dbf.RecordCount + 1);
    d.atEnd = true;
    ResetPosition(d);
    return true;
  }
  st.keyOrder = slot;
  std::string key;
  if (!TakeKey(d, &key, " [SyncIndex-0]")) return false;
  SeekKey(d, key);
  if (!st.foundFlag) SeekKey(d, key);
  // A UNIQUE index may lack the key of a record whose equal key left with
  // the record that held it: the index then stands where the key would be.
  if (!st.foundFlag && d.Unique()) {
    d.atEnd = d.atBegin = false;  // the table stands on a record
    return true;
  }
  if (!st.foundFlag) {
    SetError(kErrBeyondRange, "Key: \"" + RTrim(key) + "\" not in index: " + IndexFileName(d) +
                                  ". [SyncIndex-1] Record: " + std::to_string(a.Dbf.RecordNo));
    return false;
  }
  if (!d.Unique()) {
    if (!StepToRecord(d, key, a.Dbf.RecordNo)) {
      SetError(kErrBeyondRange, "Record with key: \"" + RTrim(key) +
                                    "\" not in index: " + IndexFileName(d) + ". [SyncIndex-2]");
      return false;
    }
    d.atEnd = false;
  }
  d.currentKey = key;
  return true;
}

}  // namespace

void Find(std::string_view text) {
  IndexEntryVoid([&] {
    IndexEngineState& st = IxState();
    text = text.substr(0, ndx::kMaxKeyLen);
    st.foundFlag = false;
    Eng().ErrCode = 0;
    if (!CurrentWorkArea()) {
      SetError(kErrNoDatabaseInUse, " [Find]");
      return;
    }
    WorkArea& a = CurArea();
    if (Natural()) {
      SetError(kErrInternal, "Cannot use Find() with index order 0 (natural order) [Find]");
      return;
    }
    const int slot = st.workOrder;
    IndexDesc* d = WorkIndex();
    if (!d) {
      SetError(kErrIndexNotOpen, "Index not open. while searching for " + std::string(text) +
                                     " in " + FileNameOnly(a.Dbf.Path) + " [Find]");
      return;
    }
    if (d->charKey && text.empty()) return;
    if (a.Dbf.RecordCount == 0) return;
    // Where a search in another slot puts the index back afterwards.
    const std::string old_key = d->currentKey;
    const bool old_null = d->nullPos || !CurrentEntry(*d);
    const int32_t old_rec = CurrentRecno(*d);
    int cmp_len = 0;
    const std::string key = MakeSearchKey(*d, text, &cmp_len);
    const bool locked = HasSemaphoreRec(Eng().CurrentArea);
    HeldLock read(&SetReadSemaphoreProc, locked);
    if (locked) RefreshAnchors();
    const bool found = SeekForFind(*d, key, cmp_len, slot);
    st.foundFlag = found;
    if (!found) {
      GoToIndexEnd();
      return;
    }
    if (slot == 1) {
      // The record is read already unless the walk moved on.
      const auto recno = static_cast<int32_t>(CurrentEntry(*d)->recno);
      if (a.Dbf.RecordNo != recno || a.Dbf.AtEof) GotoRecord(recno);
      StoreCurrentKeys();
    } else if (old_null) {
      // Another slot: the index goes back where it was.
      ResetPosition(*d);
    } else {
      PositionOn(*d, old_key, old_rec);
    }
    st.foundFlag = true;
  });
}

// Changes currentKey only; the index positions stay as they are.
void StoreCurrentKeys() {
  IndexEntryVoid([&] {
    IndexAreaState* s = IxArea();
    if (!s) return;
    WorkArea& a = CurArea();
    for (int slot = 1; slot <= kIndexSlots; ++slot) {
      IndexDesc* d = s->orderTable[slot];
      if (!d) continue;
      if (a.Dbf.RecordNo == 0 || a.Dbf.RecordCount == 0) {
        // Without a current record the key becomes a blank of full length: spaces for character
        // keys, zero bytes otherwise.
        d->currentKey.assign(d->KeyLen(), d->charKey ? ' ' : '\0');
        continue;
      }
      // keyOrder names the slot before TakeKey is called, here as in the other routines.
      IxState().keyOrder = slot;
      std::string key;
      const auto context = [&a] {
        return " [StoreCurrentKeys]\n\rRecCount: " + std::to_string(a.Dbf.RecordCount) +
               " RecNo: " + std::to_string(a.Dbf.RecordNo);
      };
      // A failure ends the loop, so later slots keep their previous keys.
      if (!TakeKey(*d, &key, context)) return;
      d->currentKey.swap(key);
    }
  });
}

void SyncIndex(bool all) {
  IndexAreaState* s = IxArea();
  if (!s) return;
  IndexEngineState& st = IxState();
  const int work = st.workOrder;
  const bool natural = s->naturalOrder;
  s->naturalOrder = false;
  IndexEntryVoid([&] {
    RefreshAnchors();
    WorkArea& a = CurArea();
    for (int slot = 1; slot <= (all ? kIndexSlots : 1); ++slot) {
      IndexDesc* d = s->orderTable[slot];
      if (!d) continue;
      st.workOrder = slot;
      if (!SyncSlot(*d, slot, a)) return;
    }
  });
  st.workOrder = work;
  s->naturalOrder = natural;
}

void SoftSyncIndex() {
  IndexDesc* d = IxSlot(1);
  if (!d) return;
  WorkArea& a = CurArea();
  IndexEngineState& st = IxState();
  if (a.Dbf.RecordNo > a.Dbf.RecordCount) {
    FirstIn(*d, true);
    GotoRecord(a.Dbf.RecordCount + 1);
    d->atEnd = true;
    ResetPosition(*d);
    return;
  }
  st.keyOrder = 1;
  std::string key;
  if (!TakeKey(*d, &key, " [SoftSyncIndex]")) return;
  if (!PositionOn(*d, key, a.Dbf.RecordNo) && !(d->Unique() && st.foundFlag)) {
    SetError(kErrBeyondRange, "Record with key: \"" + RTrim(key) +
                                  "\" not in index: " + IndexFileName(*d) + ". [SoftSyncIndex]");
  }
}

bool IndexEof() {
  WorkArea* a = CurrentWorkArea();
  if (!a) return false;
  if (Natural()) return a->Dbf.AtEof;
  IndexDesc* d = IxSlot(1);
  return d ? d->atEnd : a->Dbf.AtEof;
}

bool IndexBof() {
  WorkArea* a = CurrentWorkArea();
  if (!a) return false;
  if (Natural()) return a->Dbf.AtBof;
  IndexDesc* d = IxSlot(1);
  return d ? d->atBegin : a->Dbf.AtBof;
}

// Changes slot 1's state only. The table's AtEof is untouched, and without an index the call does
// nothing.
void SetIndexEof(bool on) {
  if (IndexDesc* d = IxSlot(1)) d->atEnd = on;
}
void SetIndexBof(bool on) {
  if (IndexDesc* d = IxSlot(1)) d->atBegin = on;
}

bool HasControllingIndex() {
  return IxSlot(1) != nullptr;
}
bool FollowsIndex() {
  return HasControllingIndex() && !Natural();
}

std::string KeyText() {
  WorkArea* a = CurrentWorkArea();
  if (!a) return {};
  IndexDesc* d = IxSlot(1);
  if (Natural() || !d) return "Rec:" + std::to_string(a->Dbf.RecordNo);
  const std::string& k = d->currentKey;
  if (d->Type() == 'C') return k;
  // Other key types hold a double in their first 8 bytes; a shorter key, such as one not stored
  // yet, counts as 0.
  const double v = k.size() >= 8 ? ndx::GetDouble(reinterpret_cast<const uint8_t*>(k.data())) : 0;
  if (d->Type() == 'D') return DisplayText(static_cast<int32_t>(v));
  // Without a key expression the number is shown 10 wide with no decimals.
  const int width = d->expr ? d->expr->width : 10;
  const int dec = d->expr ? d->expr->decimals : 0;
  return NumberToText(v, width, dec);
}

}  // namespace kelvane
