// A FileSystem that forwards every call to another one and injects failures
// on request: a read that comes back short, a write that fails or stops part
// way, a full disk, a refused lock, a failing open or rename. Used by tests to
// prove that each failure becomes the right code and leaves nothing half done.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/os/file_system.h"

namespace kelvane::os {

enum class FsOp {
  kOpen,
  kCreate,
  kClose,
  kRead,
  kWrite,
  kSize,
  kTruncate,
  kFlush,
  kLock,
  kUnlock,
  kRemove,
  kRename,
  kFindFiles,
  kCreateUnique
};

class FaultFileSystem final : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& target) : target_(target) {}

  // The nth call of `op` from now (1 = the next one) fails with `code`; with
  // `repeat` every later call fails too. For kRead and kWrite, `partial`
  // bytes are transferred first (a short read returns code 0 and fewer bytes
  // when `code` is 0; a write always fails, with 101 when `code` is 0).
  void Inject(FsOp op, int nth, uint16_t code, size_t partial = 0, bool repeat = false);
  // A disk that holds only `bytes` more bytes: a write beyond that budget
  // writes what fits and fails with 101. With `overwrites_free`, as on a
  // real disk, bytes written over what a file holds take no space.
  void DiskFullAfter(uint64_t bytes, bool overwrites_free = false);
  // The disk fills up at the nth write from now: that write and every later
  // one fail with 101 as far as they need new space; bytes written over what
  // a file holds still go through, as on a real disk.
  void DiskFullAtWrite(int nth) { full_countdown_ = std::max(nth, 1); }
  // The process ends at once at the nth write from now, before that write
  // reaches the file, with exit status kEndedAtWrite: what a kill at that
  // moment leaves on disk.
  static constexpr int kEndedAtWrite = 137;
  void EndProcessAtWrite(int nth) { end_countdown_ = std::max(nth, 1); }
  // Every byte-range lock is refused with 33 while set.
  void RefuseLocks(bool refuse) { refuse_locks_ = refuse; }
  // A clock that stands at `ticks`, a calendar at `today`, and an environment
  // where `name` has `value` (set to std::nullopt to unset it): what a test
  // sets stays until Clear.
  void SetTicks(uint32_t ticks) { ticks_ = ticks; }
  void SetToday(CivilDate today) { today_ = today; }
  void SetEnv(const std::string& name, std::optional<std::string> value) { env_[name] = value; }
  void Clear();

  int Calls(FsOp op) const { return calls_[static_cast<int>(op)]; }

  uint16_t Open(const std::string& path, uint8_t mode, FileHandle* out) override;
  uint16_t Create(const std::string& path, FileHandle* out) override;
  uint16_t CreateUnique(const std::string& dir, std::string* path, FileHandle* out) override;
  uint16_t Close(FileHandle h) override;
  uint16_t ReadAt(FileHandle h, uint64_t offset, void* buf, size_t n, size_t* done) override;
  uint16_t WriteAt(FileHandle h, uint64_t offset, const void* buf, size_t n) override;
  uint16_t Size(FileHandle h, uint64_t* size) override;
  uint16_t Truncate(FileHandle h, uint64_t size) override;
  uint16_t Flush(FileHandle h) override;
  // Counted and failed as a kFlush: it is the flush of a directory.
  uint16_t SyncDirectory(const std::string& dir) override;
  uint16_t LockRange(FileHandle h, uint64_t offset, uint64_t length, bool exclusive) override;
  uint16_t UnlockRange(FileHandle h, uint64_t offset, uint64_t length) override;
  uint16_t Remove(const std::string& path) override;
  uint16_t Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override { return target_.Exists(path); }
  uint16_t FindFiles(const std::string& pattern, std::vector<std::string>* names) override;
  uint16_t FreeSpace(const std::string& path, uint64_t* bytes) override;
  uint16_t CurrentDirectory(std::string* dir) override { return target_.CurrentDirectory(dir); }
  uint32_t Ticks() override { return ticks_ ? *ticks_ : target_.Ticks(); }
  CivilDate Today() override { return today_ ? *today_ : target_.Today(); }
  std::string GetEnv(const std::string& name) override;
  void Sleep(uint32_t milliseconds) override { target_.Sleep(milliseconds); }

 private:
  struct Fault {
    FsOp op;
    int remaining;  // calls to let through before this one fires
    uint16_t code;
    size_t partial;
    bool repeat;
  };
  // Counts the call and answers the fault that fires on it, if any.
  const Fault* Next(FsOp op);

  FileSystem& target_;
  std::vector<Fault> faults_;
  Fault fired_{};
  int calls_[static_cast<int>(FsOp::kCreateUnique) + 1] = {};
  bool refuse_locks_ = false;
  bool disk_limited_ = false;
  bool overwrites_free_ = false;
  uint64_t disk_left_ = 0;
  std::optional<uint32_t> ticks_;
  std::optional<CivilDate> today_;
  std::map<std::string, std::optional<std::string>> env_;
  int full_countdown_ = 0;  // writes until the disk is full; 0 when not set
  int end_countdown_ = 0;   // writes until the process ends; 0 when not set
};

}  // namespace kelvane::os
