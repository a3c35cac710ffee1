#include "engine/table/record_update.h"

#include <algorithm>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/scope_guards.h"
#include "engine/os/dos_errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/record_image.h"
#include "engine/table/table_io.h"

namespace kelvane {
namespace {

IndexHooks& Ix() {
  return Eng().Hooks.index;
}
bool Indexed() {
  return Ix().HasControllingIndex && Ix().HasControllingIndex();
}
void WriteLock(bool take) {
  if (Ix().SetLockSemaphoreProc) Ix().SetLockSemaphoreProc(take);
}

// Stores an error without showing it; the operation shows it once at its end.
void Store(uint16_t code, const std::string& text) {
  EngineState& e = Eng();
  e.ErrCode = code;
  e.ErrText = text.substr(0, kMaxText);
}

void HaltIfShown() {
  if (Eng().ErrCode != 0 && Eng().ShowErrors) HaltOnError();
}

// Takes the index write lock; false when it is refused (the error stored,
// and shown when errors are on).
bool TakeWriteLock() {
  WriteLock(true);
  if (Eng().ErrCode == 0) return true;
  HaltIfShown();
  return false;
}

// Gives the index write lock back; an error from before the unlock is the
// one that stays.
void ReleaseWriteLock() {
  const uint16_t code = Eng().ErrCode;
  const std::string text = Eng().ErrText;
  WriteLock(false);
  if (code != 0) Store(code, text);
}

// Runs a record read or write with errors stored but not shown, so that the
// operation can clean up before it shows the error once at its end.
template <class Op>
bool Quietly(Op op) {
  ErrorsHidden hidden;
  return op();
}

// Record n's bytes as the file holds them; empty when they cannot be read.
std::vector<uint8_t> StoredBytes(const TableDesc& d, int32_t n) {
  std::vector<uint8_t> bytes(d.RecLen);
  size_t done = 0;
  if (Eng().Fs->ReadAt(d.FileHandle, RecordOffset(d, n), bytes.data(), d.RecLen, &done) != 0 ||
      done < d.RecLen) {
    bytes.clear();
  }
  return bytes;
}

}  // namespace

bool PutDbfRecord(TableDesc& d, int32_t n) {
  const int32_t old_count = d.RecordCount;
  const int32_t old_no = d.RecordNo;
  const bool append = n > d.RecordCount;
  if (append) {
    n = d.RecordCount + 1;
    d.RecordCount = n;
    d.RecordNo = n;
  }
  const uint64_t at = RecordOffset(d, n);
  uint16_t rc = Eng().Fs->WriteAt(d.FileHandle, at, d.RecBuf.data(), d.RecLen);
  // An append is committed by the end mark and the header count that
  // follow it, so that the file on disk is complete after every append: a
  // program killed later, or any other reader, sees the record.
  if (rc == 0 && append) rc = WriteCountAndEndMark(d);
  if (rc != 0) {
    if (append) {
      // The record was never there: it is not counted, and what part of it
      // reached the file is cut off again, so the table does not end in a
      // half record; the end mark and the old count go back.
      d.RecordCount = old_count;
      d.RecordNo = old_no;
      if (Eng().Fs->Truncate(d.FileHandle, at) == 0) WriteCountAndEndMark(d);
    }
    SetError(rc, "File:  " + d.Path + " [Replace/Append/PutDbfRecord]");
    return false;
  }
  if (!append && d.FileState != kFileAppended) d.FileState = kFileRewritten;
  return true;
}

bool Replace() {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("Replace")) return false;
  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  const std::string quoted = "Database \"" + d.Path + "\"";
  if (d.RecordNo <= 0) {
    Store(kErrBeyondRange, quoted + " is empty." + " [REPLACE]");
  } else if (d.RecordNo >= d.RecordCount + 1) {
    Store(kErrBeyondRange, quoted + " is at EOF." + " [REPLACE]");
  } else if (!a.Exclusive &&
             std::find(a.LockList.begin(), a.LockList.end(), d.RecordNo) == a.LockList.end()) {
    Store(kErrRecordNotLocked,
          "Record #" + std::to_string(d.RecordNo) + " in " + d.Path + " [REPLACE]");
  }
  if (e.ErrCode != 0) {
    HaltIfShown();
    return false;
  }
  const int32_t n = d.RecordNo;
  const bool indexed = Indexed();
  std::vector<uint8_t> old_bytes;
  if (indexed) {
    if (!TakeWriteLock()) return false;
    a.SavedImage.assign(a.Image, a.Image + a.ImageSize);
    // The caller's changes are judged against the record it read.
    ImageBase base = a.Base;
    // The old keys come from the record as stored.
    if (!Quietly([&] { return GetDbfRecord(d, n); })) {
      ReleaseWriteLock();
      HaltIfShown();
      return false;
    }
    RecordToImage(a);
    if (Ix().SyncIndex) Ix().SyncIndex(true);
    if (Ix().StoreCurrentKeys) Ix().StoreCurrentKeys();
    std::copy(a.SavedImage.begin(), a.SavedImage.end(), a.Image);
    a.Base = std::move(base);
    old_bytes = d.RecBuf;
  } else {
    // Keep the stored bytes, so that a failed write can put them back.
    old_bytes = StoredBytes(d, n);
  }
  ImageToRecord(a);
  // All or nothing: a key an index cannot take refuses the change before
  // anything is written, and a failure after the write puts the record
  // (and, inside CompareKeys, the keys already moved) back.
  const bool accepted = !indexed || !Ix().AcceptNewKeys || Ix().AcceptNewKeys();
  bool written = accepted && Quietly([&] { return PutDbfRecord(d, n); });
  if (written) {
    RecordToImage(a);
    if (indexed && Ix().CompareKeys) Ix().CompareKeys();
    written = e.ErrCode == 0;
  }
  if (!written && !old_bytes.empty()) {
    if (accepted)
      Eng().Fs->WriteAt(d.FileHandle, RecordOffset(d, n), old_bytes.data(), old_bytes.size());
    d.RecBuf = old_bytes;
  }
  if (indexed) ReleaseWriteLock();
  HaltIfShown();
  return e.ErrCode == 0;
}

bool Append() {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("Append")) return false;
  WorkArea& a = *CurrentWorkArea();
  TableDesc& d = a.Dbf;
  if (!a.Exclusive && e.SharedMode && a.LockState != kLockAppend) {
    Store(os::kDosAccessDenied, "File must be locked to append: " + d.Path + " [APPEND]");
    HaltIfShown();
    return false;
  }
  RefreshCount(a);
  ImageToRecord(a);
  const bool indexed = Indexed();
  if (indexed && !TakeWriteLock()) return false;
  const int32_t old_count = d.RecordCount, old_no = d.RecordNo;
  if (Quietly([&] { return PutDbfRecord(d, d.RecordCount + 1); })) {
    RecordToImage(a);
    if (indexed && Ix().AppendNewKey) Ix().AppendNewKey();
    if (e.ErrCode != 0) {
      // An index could not take the key (it took the keys already inserted
      // out again): the record goes too, so that no index lacks a record.
      // The append lock keeps every other program's append out meanwhile.
      const uint16_t code = e.ErrCode;
      const std::string text = e.ErrText;
      const uint64_t at = RecordOffset(d, d.RecordCount);
      d.RecordCount = old_count;
      d.RecordNo = old_no;
      if (e.Fs->Truncate(d.FileHandle, at) == 0) WriteCountAndEndMark(d);
      Store(code, text);
    } else {
      if (indexed && Ix().StoreCurrentKeys) Ix().StoreCurrentKeys();
      d.AtEof = false;
      d.AtBof = false;
    }
  }
  if (indexed) ReleaseWriteLock();
  HaltIfShown();
  return e.ErrCode == 0;
}

}  // namespace kelvane
