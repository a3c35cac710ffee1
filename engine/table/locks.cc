/*
 * Keeps the byte-range locks on the current area's data file in step with that area's LockState,
 * LockCount and LockList. An area holds either the append lock or record locks, not both, so ALock
 * and RLock each refuse while the other kind is held. A lock is recorded only after its range is
 * obtained, and a release drops the entry even if unlocking the range fails. The table byte stands
 * apart: it is locked and unlocked without any of this bookkeeping.
 */
#include "engine/table/locks.h"

#include <algorithm>

#include "engine/base/errors.h"

namespace kelvane {
namespace {

// Written only when a lock call fails, so a later success does not clear it.
uint16_t last_lock_result = 0;

// Whether the current area's locks are real byte ranges (shared use of a
// table another program may have open) or bookkeeping only.
bool RangesLocked(const WorkArea& a) {
  return Eng().SharedMode && !a.Exclusive;
}

uint16_t LockRecordRange(LockOp op, const WorkArea& a, int32_t n) {
  return LockRegion(op, a.Dbf.FileHandle, RecordLockOffset(a.Dbf, n), a.Dbf.RecLen);
}

// Removes the entry at `it`, unlocking its range in shared use; returns the
// unlock result.
uint16_t ReleaseEntry(WorkArea& a, std::vector<int32_t>::iterator it) {
  // The range is unlocked first because erasing the entry invalidates `it`. When the last entry
  // goes, LockState returns to kLockNone, which lets ALock succeed again.
  uint16_t rc = 0;
  if (RangesLocked(a)) rc = LockRecordRange(LockOp::kUnlock, a, *it);
  a.LockList.erase(it);
  if (a.LockCount > 0) --a.LockCount;
  if (a.LockCount == 0) a.LockState = kLockNone;
  return rc;
}

std::string UnlockContext(int32_t n) {
  return "[UnlockRec(" + std::to_string(n) + ")]";
}

}  // namespace

// With HeaderLen 65 and RecLen 20, record 3 starts at kLockBase + 65 + 2 * 20 = kLockBase + 105.
// Widening to 64 bits before the multiplication keeps large tables from overflowing.
uint64_t RecordLockOffset(const TableDesc& desc, int32_t n) {
  return kLockBase + desc.HeaderLen + uint64_t(uint32_t(n - 1)) * desc.RecLen;
}

uint16_t LockRegion(LockOp op, os::FileHandle file, uint64_t offset, uint64_t length) {
  EngineState& e = Eng();
  if (!e.SharedMode) return 0;
  uint16_t rc = op == LockOp::kLock ? e.Fs->LockRange(file, offset, length, true)
                                    : e.Fs->UnlockRange(file, offset, length);
  if (rc != 0) last_lock_result = rc;
  return rc;
}

uint16_t LastLockResult() {
  return last_lock_result;
}

bool ALock() {
  if (NoDatabaseInUse("ALock")) return true;  // true, with 215: nothing to lock
  WorkArea& a = *CurrentWorkArea();
  if (a.LockState == kLockAppend) return true;
  if (a.LockState != kLockNone) return false;
  // LockState is still kLockNone if the range is refused, so the caller can simply try again.
  if (RangesLocked(a) && LockRegion(LockOp::kLock, a.Dbf.FileHandle, kAppendByteOffset, 1) != 0) {
    return false;
  }
  a.LockState = kLockAppend;
  return true;
}

bool RLock() {
  if (NoDatabaseInUse("RLock")) return false;
  WorkArea& a = *CurrentWorkArea();
  const int32_t n = a.Dbf.RecordNo;
  // A record already in the list must not be locked or entered twice, or one UnlockRec would leave
  // an entry behind.
  if (a.LockState == kLockRecords &&
      std::find(a.LockList.begin(), a.LockList.end(), n) != a.LockList.end()) {
    return true;
  }
  if (a.LockState == kLockAppend) return false;
  const bool ranges = RangesLocked(a);
  if (ranges && LockRecordRange(LockOp::kLock, a, n) != 0) return false;
  // Newest entry first.
  if (!GuardAllocation("[RLOCK]", [&] { a.LockList.insert(a.LockList.begin(), n); })) {
    // Without a list entry nothing could release this range later, so it is given back here.
    if (ranges) LockRecordRange(LockOp::kUnlock, a, n);
    return false;
  }
  a.LockState = kLockRecords;
  ++a.LockCount;
  return true;
}

bool IsLocked(int32_t n) {
  if (NoDatabaseInUse("IsLocked")) return false;
  const WorkArea& a = *CurrentWorkArea();
  // Only the list is consulted; holding the append lock does not make a record count as locked.
  return std::find(a.LockList.begin(), a.LockList.end(), n) != a.LockList.end();
}

bool UnlockRec(int32_t n) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("UnlockRec")) return true;
  WorkArea& a = *CurrentWorkArea();
  auto not_locked = [&] {
    e.ErrCode = kErrInvalidParameter;
    e.ErrText = "Record not locked. " + UnlockContext(n);
    return false;
  };
  // RLock inserts at the front, so locking 5, 8 and 2 gives the list 2, 8, 5: -2 picks 2 and -1
  // picks 5.
  if (n > 0 || n == -1 || n == -2) {
    std::vector<int32_t>::iterator it;
    if (n > 0)
      it = std::find(a.LockList.begin(), a.LockList.end(), n);
    else if (a.LockList.empty())
      it = a.LockList.end();
    else
      it = n == -2 ? a.LockList.begin() : a.LockList.end() - 1;
    if (it == a.LockList.end()) return not_locked();
    e.ErrCode = ReleaseEntry(a, it);
    return e.ErrCode == 0;
  }
  if (n == -3) {
    uint16_t last_failure = 0;
    // Each pass erases the first entry whatever the unlock returns, so the loop ends even when
    // unlocks fail; the last failure code is the one reported.
    while (!a.LockList.empty()) {
      if (uint16_t rc = ReleaseEntry(a, a.LockList.begin())) last_failure = rc;
    }
    a.LockCount = 0;
    a.LockState = kLockNone;
    e.ErrCode = last_failure;
    return last_failure == 0;
  }
  e.ErrCode = kErrInvalidParameter;
  e.ErrText = UnlockContext(n);
  return false;
}

void Unlock() {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("Unlock")) return;
  WorkArea& a = *CurrentWorkArea();
  if (a.LockState == kLockAppend && RangesLocked(a)) {
    e.ErrCode = LockRegion(LockOp::kUnlock, a.Dbf.FileHandle, kAppendByteOffset, 1);
  } else if (a.LockState == kLockRecords || !a.LockList.empty()) {
    // Without ranges UnlockRec(-3) only drops the entries.
    UnlockRec(-3);
  }
  a.LockState = kLockNone;
}

bool LockTableByte() {
  // Tested before the area, so with SharedMode off the answer is true even when no table is open.
  if (!Eng().SharedMode) return true;
  if (NoDatabaseInUse("LockTableByte")) return false;
  return LockRegion(LockOp::kLock, CurrentWorkArea()->Dbf.FileHandle, kTableByteOffset, 1) == 0;
}

void UnlockTableByte() {
  EngineState& e = Eng();
  if (NoDatabaseInUse("UnlockTableByte")) return;
  const WorkArea& a = *CurrentWorkArea();
  // With SharedMode off LockRegion returns 0, so this just clears ErrCode.
  e.ErrCode = LockRegion(LockOp::kUnlock, a.Dbf.FileHandle, kTableByteOffset, 1);
  if (e.ErrCode != 0) {
    SetError(e.ErrCode, "Error attempting to UNLOCK file " + a.Dbf.Path + " in Workarea " +
                            std::to_string(int(e.CurrentArea)));
  }
}

std::string UniqueFilename() {
  EngineState& e = Eng();
  std::string dir;
  std::string name;
  os::FileHandle h = os::kNoFile;
  uint16_t rc = e.Fs->CurrentDirectory(&dir);
  if (rc == 0) rc = e.Fs->CreateUnique(dir, &name, &h);
  if (rc != 0) {
    SetError(rc, "Error requesting unique file name [UniqueFilename]");
    return std::string();
  }
  // The file exists by now, so a failed close is reported but the name is still returned.
  if (uint16_t crc = e.Fs->Close(h)) {
    SetError(crc, "Error attempting to close unique file " + name + " [UniqueFilename]");
  }
  return name;
}

}  // namespace kelvane
