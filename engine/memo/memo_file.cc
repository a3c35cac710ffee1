/*
 * Keeps a work area's memo file open beside its table and adds whole memos at its end. An append
 * runs PrepareAppend, then writes from the returned offset, then FinishAppend; the lock taken in
 * the first step is given back in the last, or by SetMemoError on failure. The descriptor owned by
 * the work area carries the file handle and the lock flag between these calls. FinishAppend
 * returns nothing, so its callers here test ErrCode. Offset or block 0 can stand for failure
 * because block 0 is the header.
 */
#include "engine/memo/memo_file.h"

#include <algorithm>
#include <vector>

#include "engine/base/byte_order.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/memo/memo_layout.h"
#include "engine/memo/memo_state.h"
#include "engine/os/dos_errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane {

// CloseMemo sets the handle to kNoFile before it drops the descriptor, so the file is not closed
// twice; this close serves descriptors dropped by another route.
MemoDesc::~MemoDesc() {
  if (MemoFile != os::kNoFile && Fs) Fs->Close(MemoFile);
}

// The cast yields null for an empty slot and for a state of another type alike; either way a new
// MemoEngineState takes the slot.
MemoEngineState& MemoState() {
  EngineState& e = Eng();
  auto* s = dynamic_cast<MemoEngineState*>(e.MemoEngine.get());
  if (!s) {
    e.MemoEngine = std::make_unique<MemoEngineState>();
    s = static_cast<MemoEngineState*>(e.MemoEngine.get());
  }
  return *s;
}

bool EnsureLineCache() {
  MemoEngineState& m = MemoState();
  if (m.LineCache) return true;
  try {
    m.LineCache = std::make_unique<LineSlots>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void EmptyLineCache() {
  MemoEngineState& m = MemoState();
  if (!m.LineCache) return;
  for (auto& slot : *m.LineCache) slot.reset();
}

MemoDesc* MemoDescOf(WorkArea* area) {
  return area ? dynamic_cast<MemoDesc*>(area->MemoData.get()) : nullptr;
}

MemoDesc* CurrentMemoDesc() {
  return MemoDescOf(CurrentWorkArea());
}

std::string MemoName() {
  return ForceExtension(DbfName(), "DBT");
}

void SetMemoError(uint16_t code, std::string_view text) {
  EngineState& e = Eng();
  e.ErrCode = code;
  e.ErrText = std::string(text.substr(0, kMaxText));
  // The lock is released before HaltOnError, so a halted program does not keep other programs from
  // appending. MemoUnlock returns its failure instead of reporting it here, which rules out
  // recursion.
  MemoUnlock();
  if (e.ShowErrors) HaltOnError();
}

bool MemoCheck(std::string_view context) {
  context = context.substr(0, 80);
  if (!CurrentWorkArea()) {
    SetMemoError(kErrNoDatabaseInUse, " [" + std::string(context) + "]");
    return true;
  }
  if (!CurrentMemoDesc()) {
    SetMemoError(kErrNoMemoField, DbfName() + " No Memo Field [" + std::string(context) + "]");
    return true;
  }
  return false;
}

uint8_t MemoOpenMode() {
  EngineState& e = Eng();
  WorkArea* a = CurrentWorkArea();
  uint8_t mode = os::kModeCompat;
  // An exclusively opened table gets compat mode even with SharedMode on, unless ReopenedExclusive
  // is set, which selects shared mode whatever the other two say.
  if (a && ((e.SharedMode && !a->Exclusive) || a->ReopenedExclusive)) mode = os::kModeShared;
  if (e.OpenModeOverride != -1) mode = static_cast<uint8_t>(e.OpenModeOverride & 0xFF);
  return mode;
}

void OpenMemo(const std::string& name) {
  EngineState& e = Eng();
  WorkArea* a = CurrentWorkArea();
  const std::string path = ForceExtension(name, "DBT");
  if (!a) {
    SetMemoError(kErrNoDatabaseInUse, " [USE]");
    return;
  }
  if (a->MemoData) {
    SetMemoError(kErrMemoAlreadyOpen, path + " [USE]");
    return;
  }
  std::unique_ptr<MemoDesc> desc;
  try {
    desc = std::make_unique<MemoDesc>();
    desc->MemoPath = path;
  } catch (const std::bad_alloc&) {
    SetMemoError(kErrNoMemory, path + " [USE]");
    return;
  }
  desc->Fs = e.Fs;
  os::FileHandle h = os::kNoFile;
  uint16_t rc = e.Fs->Open(path, MemoOpenMode(), &h);
  // The memo file of a table open for reading only is read only too.
  if (os::IsNotWritable(rc) && a->Dbf.ReadOnlyCause != 0 &&
      e.Fs->Open(path, os::kModeReadShared, &h) == 0)
    rc = 0;
  e.ErrCode = rc;
  if (rc != 0) {
    SetMemoError(rc, "Memo file not found: " + path + " [USE]");
    return;
  }
  desc->MemoFile = h;
  // The area takes the descriptor only once it has an open handle. On the failure path above, the
  // local descriptor is destroyed with kNoFile and closes nothing.
  a->MemoData = std::move(desc);
}

void CloseMemo() {
  EngineState& e = Eng();
  WorkArea* a = CurrentWorkArea();
  MemoDesc* d = MemoDescOf(a);
  if (!d) return;
  // Closing the descriptor drops the lock byte with it.
  d->MemoLocked = false;
  uint16_t rc = 0;
  if (d->MemoFile != os::kNoFile) rc = d->Fs->Close(d->MemoFile);
  d->MemoFile = os::kNoFile;
  // Copied because the reset below destroys the descriptor d points to, and the error text still
  // needs the path.
  std::string path = d->MemoPath;
  a->MemoData.reset();
  e.ErrCode = rc;
  if (rc != 0) SetMemoError(rc, path + " [USE, CloseDatabases]");
}

namespace {

bool LockNeeded() {
  WorkArea* a = CurrentWorkArea();
  return Eng().SharedMode && a && !a->Exclusive;
}

}  // namespace

bool MemoLock() {
  MemoDesc* d = CurrentMemoDesc();
  if (!LockNeeded()) return true;
  if (!d) return false;
  os::FileSystem& fs = *Eng().Fs;
  bool locked = false;
  uint32_t pause = dbt::kLockRetryFirstSleepMs;
  for (int attempt = 0; attempt < dbt::kLockAttempts && !locked; ++attempt) {
    if (attempt > 0) {
      fs.Sleep(pause);
      // Ten sleeps separate the 11 tries: 1, 2, 4, 8, 16, 32 and 64 ms, then 100 ms three times,
      // 427 ms in all.
      pause = std::min(pause * 2, dbt::kLockRetryMaxSleepMs);
    }
    locked = fs.LockRange(d->MemoFile, dbt::kLockByteOffset, 1, true) == 0;
  }
  d->MemoLocked = locked;
  return locked;
}

bool MemoUnlock() {
  MemoDesc* d = CurrentMemoDesc();
  if (!LockNeeded() || !d) return true;
  if (!d->MemoLocked) return true;
  // Cleared before the call, so that after a refused unlock the MemoUnlock inside SetMemoError
  // returns at once instead of trying again.
  d->MemoLocked = false;
  return Eng().Fs->UnlockRange(d->MemoFile, dbt::kLockByteOffset, 1) == 0;
}

uint16_t ReadU32At(os::FileSystem& fs, os::FileHandle h, uint64_t offset, uint32_t* value) {
  uint8_t b[4] = {};
  size_t done = 0;
  uint16_t rc = fs.ReadAt(h, offset, b, 4, &done);
  // Fewer than four bytes count as a read error; value still receives what arrived, with zeros for
  // the rest.
  if (rc == 0 && done < 4) rc = os::kDiskReadError;
  *value = Get32(b);
  return rc;
}

uint16_t WriteU32At(os::FileSystem& fs, os::FileHandle h, uint64_t offset, uint32_t value) {
  uint8_t b[4];
  Put32(b, value);
  return fs.WriteAt(h, offset, b, 4);
}

// On success the lock stays held, so the caller must go on to FinishAppend or report through
// SetMemoError.
uint64_t PrepareAppend() {
  MemoDesc* d = CurrentMemoDesc();
  const std::string name = MemoName();
  if (!d) {
    SetMemoError(kErrNoMemoField, DbfName() + " No Memo Field [PrepareAppend]");
    return 0;
  }
  if (!MemoLock()) {
    SetMemoError(kErrMemoLock, name);
    return 0;
  }
  os::FileSystem& fs = *Eng().Fs;
  uint64_t size = 0;
  if (uint16_t rc = fs.Size(d->MemoFile, &size)) {
    SetMemoError(rc, name);
    return 0;
  }
  // Without this case 513 would round up to 1024 and block 1 would stay unused.
  if (size == dbt::kNewFileSize) return dbt::kBlockSize;  // block 1, over the 0x1A
  // A file cut short inside its header still never gets a memo in block 0.
  uint64_t target = size < dbt::kBlockSize
                        ? dbt::kBlockSize
                        : (size + dbt::kBlockSize - 1) / dbt::kBlockSize * dbt::kBlockSize;
  // A size of 700 gives target 1024 and 324 zero bytes, 300 gives 512 and 212, and 1024 is already
  // whole and needs none.
  if (target > size) {
    std::vector<uint8_t> zeros(target - size, 0);
    uint16_t rc = fs.WriteAt(d->MemoFile, size, zeros.data(), zeros.size());
    if (rc != 0) {
      SetMemoError(rc, name);
      return 0;
    }
  }
  return target;
}

void FinishAppend() {
  EngineState& e = Eng();
  MemoDesc* d = CurrentMemoDesc();
  const std::string name = MemoName();
  if (!d) return;
  os::FileSystem& fs = *e.Fs;
  uint64_t size = 0;
  uint16_t rc = fs.Size(d->MemoFile, &size);
  if (rc == 0) {
    // A size of 1030 gives 2 + 1 = 3 and exactly 1024 gives 2, the same block the next
    // PrepareAppend arrives at from the size.
    uint64_t next = size / dbt::kBlockSize + (size % dbt::kBlockSize ? 1 : 0);
    rc = WriteU32At(fs, d->MemoFile, dbt::kNextFreeOffset, static_cast<uint32_t>(next));
  }
  MemoEngineState& m = MemoState();
  if (rc == 0 && m.BlocksLastRead > 0) {
    uint32_t count = 0;
    rc = ReadU32At(fs, d->MemoFile, dbt::kBlocksReadOffset, &count);
    if (rc == 0) rc = WriteU32At(fs, d->MemoFile, dbt::kBlocksReadOffset, count + m.BlocksLastRead);
  }
  e.ErrCode = rc;
  if (rc == 0) {
    ErrorsHidden hidden;
    // The flush comes before the unlock, so another program gets the lock only after it has been
    // tried. Its failure is picked up from ErrCode and reported once the lock is released.
    if (!FlushFile(d->MemoFile)) rc = e.ErrCode;
  }
  // A refused unlock is reported in preference to an earlier write or flush failure.
  if (!MemoUnlock()) {
    SetMemoError(kErrMemoUnlock, name);
  } else if (rc != 0) {
    SetMemoError(rc, name);
  } else {
    e.ErrCode = 0;
  }
}

namespace {

// Writes bytes at `offset` of the current memo file; reports a failure.
bool WriteMemoBytes(uint64_t offset, const std::string& bytes) {
  // The descriptor is used unchecked, so call this only after PrepareAppend has succeeded.
  MemoDesc* d = CurrentMemoDesc();
  uint16_t rc = Eng().Fs->WriteAt(d->MemoFile, offset, bytes.data(), bytes.size());
  if (rc != 0) {
    SetMemoError(rc, MemoName());
    return false;
  }
  return true;
}

}  // namespace

void CreateMemoFile(const std::string& name) {
  EngineState& e = Eng();
  const std::string path = ForceExtension(name, "DBT");
  std::string bytes(dbt::kNewFileSize, '\0');
  bytes[0] = 1;
  bytes[dbt::kNewFileSize - 1] = static_cast<char>(dbt::kEndOfMemo);
  os::FileHandle h = os::kNoFile;
  uint16_t rc = e.Fs->Create(path, &h);
  if (rc == 0) {
    rc = e.Fs->WriteAt(h, 0, bytes.data(), bytes.size());
    // The file is closed even after a failed write, and the close result counts only when the
    // write succeeded, so the first failure is the one reported.
    uint16_t crc = e.Fs->Close(h);
    if (rc == 0) rc = crc;
  }
  if (rc != 0) SetMemoError(rc, path + " [CreateMemoFile]");
}

int32_t WriteMemoText(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Text of spaces alone is settled before MemoCheck, so it returns 0 without an error even when
  // no table is open.
  if (t.empty()) return 0;
  if (MemoCheck("WriteMemoText")) return 0;
  uint64_t base = PrepareAppend();
  if (base == 0) return 0;
  t.append(dbt::kEndMark, dbt::kEndMarkSize);
  if (!WriteMemoBytes(base, t)) return 0;
  FinishAppend();
  if (Eng().ErrCode != 0) return 0;
  return static_cast<int32_t>(base / dbt::kBlockSize);
}

int32_t CopyMemo(int area, int32_t block) {
  if (block == 0) return 0;
  if (MemoCheck("AppendFrom/CopyTo")) return 0;
  MemoDesc* src = MemoDescOf(AreaAt(area));
  const std::string name = MemoName();
  if (!src) {
    SetMemoError(kErrNoMemoField, name + " No Memo Field [AppendFrom/CopyTo]");
    return 0;
  }
  os::FileSystem& fs = *Eng().Fs;
  // With 1500 bytes, blocks 1 and 2 pass the check below, while block 3, which would start at
  // 1536, is refused.
  uint64_t src_size = 0;
  uint16_t rc = fs.Size(src->MemoFile, &src_size);
  if (rc == 0 && (block < 0 || uint64_t(block) * dbt::kBlockSize >= src_size))
    rc = os::kDosSeekError;
  if (rc != 0) {
    SetMemoError(rc, name + " [AppendFrom/CopyTo]");
    return 0;
  }
  uint64_t base = PrepareAppend();
  if (base == 0) return 0;
  uint64_t from = uint64_t(block) * dbt::kBlockSize;
  uint64_t to = base;
  std::string piece(dbt::kBlockSize, '\0');
  for (;;) {
    // The copy reads no further than the source's end before the append:
    // the source may be this very file, and a memo there without its end
    // byte would otherwise be read back from its own copy without end.
    size_t got = 0;
    // In that 1500-byte file, copying from block 2 at 1024 asks for 476 bytes and then for 0,
    // which skips the read and leaves got at 0.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), src_size - from));
    rc = want == 0 ? 0 : fs.ReadAt(src->MemoFile, from, piece.data(), want, &got);
    if (rc != 0) {
      SetMemoError(rc, name + " [AppendFrom/CopyTo]");
      return 0;
    }
    if (got == 0) {
      // A memo that never ends is copied to the source's end and given its
      // end mark, so the copy ends where the source did.
      if (!WriteMemoBytes(to, std::string(dbt::kEndMark, dbt::kEndMarkSize))) return 0;
      break;
    }
    std::string part = piece.substr(0, got);
    const size_t end = part.find(static_cast<char>(dbt::kEndOfMemo));
    // A piece that ends with the first byte of the end mark gets the second.
    if (end == part.size() - 1) part.push_back(static_cast<char>(dbt::kEndOfMemo));
    // WriteMemoBytes has already reported the failure and released the lock; leaving without
    // FinishAppend keeps the header as it was.
    if (!WriteMemoBytes(to, part)) return 0;
    from += got;
    to += part.size();
    if (end != std::string::npos) break;
  }
  FinishAppend();
  if (Eng().ErrCode != 0) return 0;
  return static_cast<int32_t>(base / dbt::kBlockSize);
}

}  // namespace kelvane
