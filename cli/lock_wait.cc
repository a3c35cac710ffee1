#include "cli/lock_wait.h"

#include "cli/shell.h"
#include "engine/base/error_codes.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

// Tries `lock` kLockAttempts times with a pause in between; false at once
// when a try leaves an error (a fault, not another program).
template <class Lock>
bool TryLock(Lock lock) {
  for (int i = 0; i < kLockAttempts; ++i) {
    if (lock()) return true;
    if (Eng().ErrCode != 0) return false;
    // No pause follows the last try: 10 tries make 9 pauses, 900 ms in all.
    if (i + 1 < kLockAttempts) Eng().Fs->Sleep(kLockPauseMs);
  }
  return false;
}

}  // namespace

bool Writable(const std::string& op) {
  const TableDesc& d = CurrentWorkArea()->Dbf;
  if (d.ReadOnlyCause == 0) return true;
  return Fail(d.ReadOnlyCause, "Opened for reading only (the file cannot be written), so " + op +
                                   " cannot change it: " + d.Path + " [" + op + "]");
}

bool LockRecord(const std::string& op, bool* locked) {
  *locked = false;
  if (!Writable(op)) return false;
  const int32_t n = RecNo();
  // A record within the count last seen is there still (records go only in
  // exclusive use), so only one beyond it asks the file for its size.
  const bool beyond_known = n > CurrentWorkArea()->Dbf.RecordCount;
  if (n < 1 || (beyond_known && n > RecCount()) || dEOF())
    return Fail(kErrBeyondRange, "No current record: at end of file [" + op + "]");
  if (IsExclusive() || IsLocked(n)) return true;
  if (!TryLock([] { return RLock(); })) {
    if (Eng().ErrCode != 0) return false;
    return FailInUse("Record is in use by another: #" + std::to_string(n) + " [" + op + "]");
  }
  *locked = true;
  return true;
}

void ReleaseRecord(bool locked) {
  // Unlocks the record that is current now, so the work in between must not move to another one.
  if (locked) UnlockRec(RecNo());
}

bool LockForAppend(const std::string& op, bool* locked) {
  *locked = false;
  if (!Writable(op)) return false;
  WorkArea& a = *CurrentWorkArea();
  if (!Eng().SharedMode || IsExclusive() || a.LockState == kLockAppend) return true;
  if (!TryLock([] { return ALock(); })) {
    if (Eng().ErrCode != 0) return false;
    if (a.LockState == kLockRecords) {
      return Fail(kErrRecordNotLocked,
                  "Records are locked here; the table cannot be locked for appending [" + op + "]");
    }
    return FailInUse("Table is in use by another for appending: " + a.Dbf.Path + " [" + op + "]");
  }
  *locked = true;
  return true;
}

void ReleaseAppend(bool locked) {
  if (locked) Unlock();
}

}  // namespace kelvane::cli
