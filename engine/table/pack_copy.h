// The packed copy of a table: the records a pack keeps, written under the
// table's scratch name (PackedTableName) beside it, complete with its end
// mark and header, for the pack's commit to put in place. Records are read
// and written in blocks of about 1 MiB.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/os/file_system.h"
#include "engine/table/work_area.h"

namespace kelvane {

// Live records that follow the first deleted one are gathered and written
// to the scratch file; those before it are copied as they are. Dropped
// unfinished, the scratch file is removed. Failures set the error.
class PackCopy {
 public:
  PackCopy(WorkArea& a, bool remove_deleted)
      : a_(a), d_(a.Dbf), fs_(*Eng().Fs), remove_deleted_(remove_deleted) {}
  ~PackCopy() { DropScratch(); }

  // Walks `count` records; false with the error set.
  bool Walk(int32_t count);
  // Whether records have to move (a deleted one was met).
  bool Moved() const { return scratch_ != os::kNoFile; }
  // Nothing moves: the file is cut after the last record, the header
  // written; false with the error set.
  bool FinishInPlace();
  // The complete new copy: every record (also when none moved), the end
  // mark and the header; not yet flushed. False with the error set.
  bool WriteCopy();
  bool FlushCopy();
  os::FileHandle copy() const { return scratch_; }
  const std::string& copy_path() const { return scratch_path_; }
  // The copy has replaced the table file: the area works on it.
  void Adopt();
  // The copy is left on disk for the next open to put in place.
  void LeaveCopy();

  int32_t kept() const { return kept_; }

 private:
  bool StartScratch(int32_t first_deleted);
  bool Emit(const uint8_t* rec);
  bool FlushOut();
  bool ReadFailed(uint16_t rc) {
    SetError(rc, "File:  " + d_.Path + "  [GetDbfRecord]");
    return false;
  }
  bool WriteFailed(uint16_t rc) {
    SetError(rc, "File:  " + d_.Path + " [Replace/Append/PutDbfRecord]");
    return false;
  }
  bool PackFailed(uint16_t rc) {
    SetError(rc, "Error packing " + d_.Path);
    return false;
  }
  void DropScratch() {
    if (scratch_ == os::kNoFile) return;
    fs_.Close(scratch_);
    fs_.Remove(scratch_path_);
    scratch_ = os::kNoFile;
  }

  static constexpr size_t kBlockBytes = size_t{1} << 20;

  WorkArea& a_;
  TableDesc& d_;
  os::FileSystem& fs_;
  const bool remove_deleted_;
  int32_t kept_ = 0;
  size_t block_records_ = 1;
  std::vector<uint8_t> in_, out_;
  size_t out_used_ = 0;
  std::string scratch_path_;
  os::FileHandle scratch_ = os::kNoFile;
  uint64_t scratch_end_ = 0;  // bytes of the scratch file written so far
  std::array<uint8_t, 32> header_{};
};

}  // namespace kelvane
