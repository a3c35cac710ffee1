// The shared-index semaphore protocol: one small file per table (extension
// "@S@") through which the programs sharing a table's indexes keep readers
// and writers apart. A reader takes the read lock while it walks an index,
// a writer the index lock while it changes one; every release of the index
// lock moves the file's change count on, and a program that sees a new
// count re-reads its anchors (RefreshAnchors, engine/index/node_io.h).
//
// For a table open exclusively (or with SharedMode off) nothing here
// touches a file: every command returns at once.
//
// Failures leave ErrCode and ErrText set and return; nothing here throws.
// The index engine checks ErrCode after each call and unwinds its own
// operation (engine/index/index_abort.h).
#pragma once

#include <cstdint>

namespace kelvane {

// Commands of HandleSemafore, with the names its messages use.
enum SemaphoreCommand : int {
  kSemLogin = 0,            // "LOGIN": the first index of the area is opened
  kSemLogout = 1,           // "LOGOUT": the last index of the area was closed
  kSemIncRead = 2,          // "INCREAD"
  kSemDecRead = 3,          // "DECREAD"
  kSemLockSemaphore = 4,    // "LOCKSEMAPHORE"
  kSemUnlockSemaphore = 5,  // "UNLOCKSEMAPHORE"
};

// Carries out one command on the semaphore file of CurrentArea.
void HandleSemafore(int command);

// Takes (true) or releases (false) the read lock of the current area's
// indexes; nested takes count, only the first take and the last release
// reach the file. An unbalanced release: 254 "Non-symmetrical Lock-Unlock
// [SetReadSemaphoreProc]".
void SetReadSemaphoreProc(bool on);
// The same for the index (write) lock; 254 "Non-symmetrical Lock-Unlock
// [SetLockSemaphoreProc]". A read lock taken inside the index lock and
// still held when the index lock is given back goes on as a read lock.
void SetLockSemaphoreProc(bool on);

// After this program gave back a read lock of the current area that it
// held for a bounded lease (engine/table/read_lease.h), before it takes the
// lock again: stays out while another program's writer waits for the
// readers to leave (a waiting writer announces itself on the semaphore
// file), so that it gets in; at most kStayOutMaxMs. Without one it takes
// the lock again at once: a sleep costs a reader far more than its length
// on a busy machine, and a writer that does not announce itself but tries
// again at once still finds the moment between the release and the take.
// Nothing when the area is not logged in or this program still holds one
// of its locks.
void StayOutForWriters();
inline constexpr uint32_t kStayOutMaxMs = 150;  // longer than a lease, so that readers line up

// Whether work area `area` (1..34) is logged in (has a semaphore record).
bool HasSemaphoreRec(int area);

// Whether this program holds the read lock or the index lock of work area
// `area` at the file (counted among the readers, or holding the semaphore
// bytes): no program following the protocol changes the area's indexes
// meanwhile. *hold numbers the present hold, a new number for every take,
// so that what was read during an earlier hold can be told apart.
bool SemaphoreHeld(int area, uint64_t* hold);

// For RefreshAnchors: true when the change count last read from the area's
// semaphore file differs from the count at which its anchors were last
// brought up to date; that count is then taken as seen. False when the
// area has no semaphore record.
bool TakeSemaphoreChange(int area);

}  // namespace kelvane
