/*
 * Passes file calls through to target_ and turns chosen ones into failures. Operations that have
 * an FsOp consult Next, which counts the call and answers a matching injected fault. Separately, a
 * disk budget shared by WriteAt, Truncate and FreeSpace imitates a full disk, and two countdowns
 * in WriteAt start that state or end the process.
 */
#include "engine/os/fault_file_system.h"

#include <unistd.h>

#include <algorithm>

#include "engine/os/dos_errors.h"

namespace kelvane::os {

void FaultFileSystem::Inject(FsOp op, int nth, uint16_t code, size_t partial, bool repeat) {
  faults_.push_back({op, std::max(nth, 1) - 1, code, partial, repeat});
}

void FaultFileSystem::DiskFullAfter(uint64_t bytes, bool overwrites_free) {
  disk_limited_ = true;
  overwrites_free_ = overwrites_free;
  disk_left_ = bytes;
}

// Two budget fields keep their values, which have no effect while disk_limited_ is false;
// DiskFullAfter sets them afresh. The counts in calls_ also survive.
void FaultFileSystem::Clear() {
  faults_.clear();
  refuse_locks_ = false;
  disk_limited_ = false;
  ticks_.reset();
  today_.reset();
  env_.clear();
  full_countdown_ = 0;
  end_countdown_ = 0;
}

std::string FaultFileSystem::GetEnv(const std::string& name) {
  auto it = env_.find(name);
  if (it == env_.end()) return target_.GetEnv(name);
  return it->second.value_or("");
}

// Walks the faults in the order they were injected: a matching one still waiting is counted down,
// and the first with nothing left to wait for fires. A repeating fault stays at 0 and so can fire
// again on later calls.
const FaultFileSystem::Fault* FaultFileSystem::Next(FsOp op) {
  ++calls_[static_cast<int>(op)];
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->op != op) continue;
    if (it->remaining > 0) {
      --it->remaining;
      continue;
    }
    // Copied because erase destroys the list entry; the next fault to fire overwrites what the
    // returned pointer refers to.
    fired_ = *it;
    if (!it->repeat) faults_.erase(it);
    return &fired_;
  }
  return nullptr;
}

uint16_t FaultFileSystem::Open(const std::string& path, uint8_t mode, FileHandle* out) {
  if (const Fault* f = Next(FsOp::kOpen)) {
    *out = kNoFile;
    return f->code;
  }
  return target_.Open(path, mode, out);
}

uint16_t FaultFileSystem::Create(const std::string& path, FileHandle* out) {
  if (const Fault* f = Next(FsOp::kCreate)) {
    *out = kNoFile;
    return f->code;
  }
  return target_.Create(path, out);
}

uint16_t FaultFileSystem::CreateUnique(const std::string& dir, std::string* path, FileHandle* out) {
  if (const Fault* f = Next(FsOp::kCreateUnique)) {
    *out = kNoFile;
    return f->code;
  }
  return target_.CreateUnique(dir, path, out);
}

uint16_t FaultFileSystem::Close(FileHandle h) {
  // The descriptor is closed even when a failure is reported, as close(2) does.
  uint16_t rc = target_.Close(h);
  if (const Fault* f = Next(FsOp::kClose)) return f->code;
  return rc;
}

uint16_t FaultFileSystem::ReadAt(FileHandle h, uint64_t offset, void* buf, size_t n, size_t* done) {
  if (const Fault* f = Next(FsOp::kRead)) {
    *done = 0;
    // With partial 100 and n 512, up to 100 bytes arrive; code 0 then makes a plain short read. An
    // error of the target itself takes precedence.
    size_t part = std::min(f->partial, n);
    if (part > 0) {
      uint16_t rc = target_.ReadAt(h, offset, buf, part, done);
      if (rc) return rc;
    }
    return f->code;
  }
  return target_.ReadAt(h, offset, buf, n, done);
}

uint16_t FaultFileSystem::WriteAt(FileHandle h, uint64_t offset, const void* buf, size_t n) {
  // Comes before the rest so that not a byte of this write reaches the file; _exit also skips
  // destructors and exit handlers, as a kill would.
  if (end_countdown_ > 0 && --end_countdown_ == 0) _exit(kEndedAtWrite);
  size_t allowed = n;
  uint16_t code = 0;
  if (const Fault* f = Next(FsOp::kWrite)) {
    allowed = std::min(f->partial, n);
    code = f->code ? f->code : kDiskWriteError;
  }
  if (full_countdown_ > 0 && --full_countdown_ == 0) DiskFullAfter(0, true);
  // With overwrites_free_, only bytes beyond the end of the file take space.
  uint64_t size = 0;
  // Without overwrites_free_, size 0 makes each written byte cost space. The target is asked
  // directly, so this probe neither counts as a kSize call nor sets off a fault.
  if (!overwrites_free_ || (disk_limited_ && target_.Size(h, &size) != 0)) size = 0;
  const uint64_t in_place = disk_limited_ && offset < size ? size - offset : 0;
  // Example with overwrites_free_: file size 1000, offset 900, n 300 and 50 bytes left give
  // in_place 100, so 150 bytes are written with code 101 and disk_left_ falls to 0.
  if (disk_limited_ && allowed > in_place + disk_left_) {
    allowed = static_cast<size_t>(in_place + disk_left_);
    code = kDiskWriteError;
  }
  if (allowed > 0) {
    if (uint16_t rc = target_.WriteAt(h, offset, buf, allowed)) return rc;
    if (disk_limited_ && offset + allowed > size)
      disk_left_ -= offset + allowed - std::max(size, offset);
  }
  return code;
}

uint16_t FaultFileSystem::Size(FileHandle h, uint64_t* size) {
  if (const Fault* f = Next(FsOp::kSize)) return f->code;
  return target_.Size(h, size);
}

uint16_t FaultFileSystem::Truncate(FileHandle h, uint64_t size) {
  if (const Fault* f = Next(FsOp::kTruncate)) return f->code;
  uint64_t before = 0;
  const bool sized = disk_limited_ && target_.Size(h, &before) == 0;
  uint16_t rc = target_.Truncate(h, size);
  if (rc == 0 && sized && before > size) disk_left_ += before - size;  // the space is free again
  return rc;
}

uint16_t FaultFileSystem::Flush(FileHandle h) {
  if (const Fault* f = Next(FsOp::kFlush)) return f->code;
  return target_.Flush(h);
}

uint16_t FaultFileSystem::SyncDirectory(const std::string& dir) {
  if (const Fault* f = Next(FsOp::kFlush)) return f->code;
  return target_.SyncDirectory(dir);
}

uint16_t FaultFileSystem::LockRange(FileHandle h, uint64_t offset, uint64_t length,
                                    bool exclusive) {
  // The injected fault is looked up first, so its code wins over 33 and the call is counted even
  // while locks are refused.
  if (const Fault* f = Next(FsOp::kLock)) return f->code;
  if (refuse_locks_) return kDosLockViolation;
  return target_.LockRange(h, offset, length, exclusive);
}

uint16_t FaultFileSystem::UnlockRange(FileHandle h, uint64_t offset, uint64_t length) {
  if (const Fault* f = Next(FsOp::kUnlock)) return f->code;
  return target_.UnlockRange(h, offset, length);
}

uint16_t FaultFileSystem::Remove(const std::string& path) {
  if (const Fault* f = Next(FsOp::kRemove)) return f->code;
  return target_.Remove(path);
}

uint16_t FaultFileSystem::Rename(const std::string& from, const std::string& to) {
  if (const Fault* f = Next(FsOp::kRename)) return f->code;
  return target_.Rename(from, to);
}

uint16_t FaultFileSystem::FindFiles(const std::string& pattern, std::vector<std::string>* names) {
  if (const Fault* f = Next(FsOp::kFindFiles)) return f->code;
  return target_.FindFiles(pattern, names);
}

uint16_t FaultFileSystem::FreeSpace(const std::string& path, uint64_t* bytes) {
  uint16_t rc = target_.FreeSpace(path, bytes);
  // The lower figure is reported, so a caller that checks the space before writing, as WriteMemo
  // does, sees the budget that WriteAt enforces.
  if (rc == 0 && disk_limited_) *bytes = std::min(*bytes, disk_left_);
  return rc;
}

}  // namespace kelvane::os
