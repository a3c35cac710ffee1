// Shared use of a table by several programs: record locks, the append lock,
// the table byte and unique scratch files.
//
// The locks are byte ranges of the data file that lie far beyond any real
// data, so they never block reading or writing; they only exclude other
// lockers. Every program sharing a table must use the same ranges:
//
//   range                                    length   lock
//   kLockBase                                1        table byte (index semaphore protocol)
//   kLockBase + 1                            1        append lock
//   kLockBase + HeaderLen + (n - 1) * RecLen RecLen   record lock of record n
//
// HeaderLen is at least 33, so record ranges never overlap the two bytes.
// Each lock is a single non-blocking attempt; a range another program holds
// is refused at once and the caller decides whether to try again.
//
// When SharedMode is off, or the table is open exclusively, no range is
// locked at all, but the bookkeeping (LockState, LockCount, LockList) runs
// the same way, so callers behave alike in both kinds of use.
#pragma once

#include <cstdint>
#include <string>

#include "engine/table/work_area.h"

namespace kelvane {

inline constexpr uint64_t kLockBase = uint64_t{1} << 30;
inline constexpr uint64_t kTableByteOffset = kLockBase;       // 1 byte
inline constexpr uint64_t kAppendByteOffset = kLockBase + 1;  // 1 byte

// Start of the record-lock range of record n (RecLen bytes long).
uint64_t RecordLockOffset(const TableDesc& desc, int32_t n);

enum class LockOp : uint8_t { kLock, kUnlock };

// Locks (exclusively) or unlocks a byte range of `file`. Returns the
// operating system's code (0 on success, 33 for a range someone else
// holds); with SharedMode off nothing is done and 0 is returned. The code of
// a failed call is kept for diagnosis (LastLockResult), never in ErrCode.
uint16_t LockRegion(LockOp op, os::FileHandle file, uint64_t offset, uint64_t length);
// The code of the last failed lock or unlock (0 when none failed yet).
uint16_t LastLockResult();

// Takes the append lock of the current area. True when it is held
// afterwards (also when it already was); false without an error while record
// locks are held or another program holds the append lock. An empty area:
// true with 215 (there is nothing to lock).
bool ALock();

// Locks the current record (RecordNo). True when it is locked afterwards
// (also when it already was, without a second entry); false without an error
// while the append lock is held or another program holds the record. 215 for
// an empty area; 217 "[RLOCK]" when the lock list cannot grow (the range is
// unlocked again).
bool RLock();

// Whether record n is in the current area's record-lock list. A table open
// exclusively has entries only for records RLock was called for. False with
// 215 for an empty area.
bool IsLocked(int32_t n);

// Releases record locks: n > 0 record n, -1 the oldest, -2 the newest, -3 all
// of them. ErrCode := 0 first, then the unlock result; a record that is not
// locked gives 220 "Record not locked. [UnlockRec(n)]" (also -1 and -2 with
// an empty list), any other n 220 "[UnlockRec(n)]". These errors are stored
// only, never shown. True when everything asked for was released; true with
// 215 for an empty area.
bool UnlockRec(int32_t n);

// Releases every lock of the current area; LockState := 0 even when an
// unlock failed (ErrCode then holds its code). 215 for an empty area.
void Unlock();

// The table byte, for the index engine's semaphore protocol: one attempt,
// true when locked (at once with SharedMode off; the exclusive state of the
// table is not considered). False with 215 for an empty area.
bool LockTableByte();
// ErrCode := the unlock result; a failure is reported with
// "Error attempting to UNLOCK file <path> in Workarea <n>".
void UnlockTableByte();

// Creates an empty file with a new unique name in the current directory,
// closes it and returns its full name. Failure: the seam's code with
// "Error requesting unique file name [UniqueFilename]" or "Error attempting
// to close unique file <name> [UniqueFilename]" (halting when ShowErrors is
// set); the name is empty when the file could not be created.
std::string UniqueFilename();

}  // namespace kelvane
