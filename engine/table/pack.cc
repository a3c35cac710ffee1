#include "engine/table/pack.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/base/scope_guards.h"
#include "engine/os/dos_errors.h"
#include "engine/table/dbf_file.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack_commit.h"
#include "engine/table/record_image.h"
#include "engine/table/scratch_files.h"
#include "engine/table/table_io.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

// The lock rule of DeleteRec and RecallRec.
bool MayChangeMark(const WorkArea& a) {
  if (a.Exclusive) return true;
  if (a.LockState == kLockAppend) return false;
  return std::find(a.LockList.begin(), a.LockList.end(), a.Dbf.RecordNo) != a.LockList.end();
}

// Sets the deletion mark of the current record to `mark` in the buffer, the
// image and the file; a failed write puts buffer and image back.
bool SetMark(WorkArea& a, uint8_t mark) {
  TableDesc& d = a.Dbf;
  const uint8_t old_mark = d.RecBuf[0];
  const uint8_t old_flag = a.Image ? a.Image[0] : 0;
  if (a.Image) a.Image[0] = mark == dbf::kDeletedMark ? 1 : 0;
  d.RecBuf[0] = mark;
  if (WriteDeletionMark(d, d.RecordNo)) return true;
  d.RecBuf[0] = old_mark;
  if (a.Image) a.Image[0] = old_flag;
  return false;
}

// Header bytes 0..7 of `hd` for `count` records and today's date.
void StampHeader(const TableDesc& d, std::array<uint8_t, 32>& hd, int32_t count) {
  const CivilDate today = Eng().Fs->Today();
  const uint8_t year = static_cast<uint8_t>(today.year - 1900);
  if (d.Dbase2) {
    hd[dbf::kD2YearOffset] = year;
    hd[dbf::kD2MonthOffset] = static_cast<uint8_t>(today.month);
    hd[dbf::kD2DayOffset] = static_cast<uint8_t>(today.day);
    dbf::Put16(&hd[dbf::kD2CountOffset], static_cast<uint16_t>(count));
  } else {
    hd[dbf::kYearOffset] = year;
    hd[dbf::kMonthOffset] = static_cast<uint8_t>(today.month);
    hd[dbf::kDayOffset] = static_cast<uint8_t>(today.day);
    dbf::Put32(&hd[dbf::kCountOffset], static_cast<uint32_t>(count));
  }
}

// The new copy of the table a pack writes. Records are read in blocks; live
// records that follow the first deleted one are gathered and written to the
// scratch file in blocks. Dropped unfinished, the scratch file is removed.
class PackRun {
 public:
  PackRun(WorkArea& a, bool remove_deleted)
      : a_(a), d_(a.Dbf), fs_(*Eng().Fs), remove_deleted_(remove_deleted) {}
  ~PackRun() { DropScratch(); }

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

bool PackRun::Walk(int32_t count) {
  const size_t rl = d_.RecLen;
  block_records_ = std::max<size_t>(1, kBlockBytes / rl);
  if (!GuardAllocation("[Pack]", [&] { in_.resize(block_records_ * rl); })) return false;
  for (int32_t r = 1; r <= count;) {
    const size_t want = std::min<size_t>(block_records_, size_t(count - r + 1));
    size_t done = 0;
    if (uint16_t rc =
            fs_.ReadAt(d_.FileHandle, RecordOffset(d_, r), in_.data(), want * rl, &done)) {
      return ReadFailed(rc);
    }
    if (done < want * rl) return ReadFailed(kErrUnexpectedEof);
    for (size_t i = 0; i < want; ++i, ++r) {
      const uint8_t* rec = &in_[i * rl];
      if (remove_deleted_ && rec[0] == dbf::kDeletedMark) {
        if (scratch_ == os::kNoFile && !StartScratch(r)) return false;
      } else {
        ++kept_;
        if (scratch_ != os::kNoFile && !Emit(rec)) return false;
      }
    }
  }
  return true;
}

// Creates the scratch file and copies into it the header and the records
// before the first deleted one, which keep their places.
bool PackRun::StartScratch(int32_t first_deleted) {
  scratch_path_ = PackedTableName(d_.Path);
  if (uint16_t rc = fs_.Create(scratch_path_, &scratch_)) {
    scratch_ = os::kNoFile;
    return PackFailed(rc);
  }
  if (!GuardAllocation("[Pack]", [&] { out_.resize(block_records_ * d_.RecLen); })) return false;
  const uint64_t prefix = RecordOffset(d_, first_deleted);
  std::vector<uint8_t>& buf = out_;
  for (uint64_t at = 0; at < prefix;) {
    const size_t n = size_t(std::min<uint64_t>(buf.size(), prefix - at));
    size_t done = 0;
    if (uint16_t rc = fs_.ReadAt(d_.FileHandle, at, buf.data(), n, &done)) return ReadFailed(rc);
    if (done < n) return ReadFailed(kErrUnexpectedEof);
    if (uint16_t rc = Eng().Fs->WriteAt(scratch_, at, buf.data(), n)) return WriteFailed(rc);
    at += n;
  }
  scratch_end_ = prefix;
  out_used_ = 0;
  return true;
}

bool PackRun::Emit(const uint8_t* rec) {
  std::copy(rec, rec + d_.RecLen, out_.begin() + std::ptrdiff_t(out_used_));
  out_used_ += d_.RecLen;
  return out_used_ + d_.RecLen <= out_.size() || FlushOut();
}

bool PackRun::FlushOut() {
  if (out_used_ == 0) return true;
  if (uint16_t rc = Eng().Fs->WriteAt(scratch_, scratch_end_, out_.data(), out_used_))
    return WriteFailed(rc);
  scratch_end_ += out_used_;
  out_used_ = 0;
  return true;
}

bool PackRun::FinishInPlace() {
  const uint64_t end = RecordOffset(d_, kept_ + 1);
  const uint8_t mark = dbf::kEndOfFileMark;
  d_.FileState = kFileAppended;
  uint16_t rc = fs_.Truncate(d_.FileHandle, end);
  if (rc == 0) rc = fs_.WriteAt(d_.FileHandle, end, &mark, 1);
  if (rc != 0) return PackFailed(rc);
  d_.RecordCount = kept_;
  return CommitDbf(d_);
}

bool PackRun::WriteCopy() {
  if (scratch_ == os::kNoFile && !StartScratch(kept_ + 1)) return false;
  if (!FlushOut()) return false;
  const uint64_t end = RecordOffset(d_, kept_ + 1);
  const uint8_t mark = dbf::kEndOfFileMark;
  if (uint16_t rc = fs_.WriteAt(scratch_, end, &mark, 1)) return WriteFailed(rc);
  header_ = d_.Header;
  StampHeader(d_, header_, kept_);
  if (uint16_t rc = fs_.WriteAt(scratch_, 0, header_.data(), dbf::kUpdateBytes))
    return WriteFailed(rc);
  return true;
}

bool PackRun::FlushCopy() {
  if (uint16_t rc = fs_.Flush(scratch_)) {
    SetError(rc, "Unable to flush file [FlushFile]");
    return false;
  }
  return true;
}

void PackRun::Adopt() {
  // The copy's descriptor was opened exclusively when it was created.
  fs_.Close(d_.FileHandle);
  d_.FileHandle = scratch_;
  scratch_ = os::kNoFile;
  d_.Header = header_;
  d_.RecordCount = kept_;
  d_.FileState = kFileUnchanged;
}

void PackRun::LeaveCopy() {
  fs_.Close(scratch_);
  scratch_ = os::kNoFile;
}

// Puts the area on the first record of the packed table (or the empty-table
// position); false with the error set.
bool GoToFirstAfterPack(WorkArea& a) {
  TableDesc& d = a.Dbf;
  if (d.RecordCount > 0) {
    if (!GetDbfRecord(d, 1)) return false;
    RecordToImage(a);
    d.RecordNo = 1;
    d.AtEof = false;
    d.AtBof = false;
  } else {
    BlankRecord(a);
    d.RecordNo = 0;
    d.AtEof = true;
    d.AtBof = true;
  }
  return true;
}

// The pack of the current area, which holds its table exclusively.
//
// Crash safety. Whatever stops the program or fails, the next open sees
// either the old table with its old memo file and indexes or the packed
// table with its packed memo file and rebuilt indexes, never a mix:
//   1. the packed table is written complete to its scratch file (PackRun);
//   2. the memo engine writes the packed memo file to its scratch file and
//      rewrites the references in the table's scratch file, never in the
//      table itself;
//   3. every open index is built from the table's scratch file into its own
//      scratch file (the area's descriptor points at the copy meanwhile);
//   4. CommitPack: an intent record naming every scratch file is made
//      durable (the commit point), the scratch files are renamed over the
//      table, the memo file and the indexes, the record is removed
//      (engine/table/pack_commit.h);
//   5. the area goes on with the new files.
// A failure before the commit point leaves every old file as it was and
// removes the scratch files; a kill leaves them to the next open, which
// removes them, or, past the commit point, renames them into place.
// Without memo fields and with no deleted record, nothing moves: the file
// is only cut after its last record and the indexes rebuilt one by one,
// each in its own crash-safe step.
bool RunPack(WorkArea& a, bool remove_deleted) {
  EngineState& e = Eng();
  const uint8_t area = e.CurrentArea;
  TableDesc& d = a.Dbf;
  const std::string path = d.Path;
  if (!ClearPackIntent(path)) return false;
  PackRun run(a, remove_deleted);
  if (!run.Walk(d.RecordCount)) return false;
  const bool memo = d.HasMemo && e.Hooks.memo.WritePackedMemo;
  IndexHooks& ix = e.Hooks.index;
  const bool indexes = ix.HasOpenIndexes && ix.HasOpenIndexes();
  if (!run.Moved() && !memo) {
    if (!run.FinishInPlace() || !GoToFirstAfterPack(a)) return false;
    if (!remove_deleted || !indexes || !ix.Reindex) return true;
    e.ErrCode = 0;
    ix.Reindex();
    return e.ErrCode == 0;
  }

  std::vector<FileSwap> swaps;
  bool ok = run.WriteCopy();
  if (ok) swaps.push_back({run.copy_path(), NameOnDisk(path)});
  if (ok && memo) {
    FileSwap swap;
    e.ErrCode = 0;
    ok = e.Hooks.memo.WritePackedMemo(run.copy(), run.kept(), &swap) && e.ErrCode == 0;
    if (ok) swaps.push_back(swap);
  }
  if (ok) ok = run.FlushCopy();
  if (ok && run.Moved() && indexes && ix.BuildPackedIndexes) {
    // The indexes are built from the copy, as the table will be.
    const os::FileHandle table = d.FileHandle;
    const int32_t count = d.RecordCount, recno = d.RecordNo;
    d.FileHandle = run.copy();
    d.RecordCount = run.kept();
    d.RecordNo = run.kept() > 0 ? 1 : 0;
    e.ErrCode = 0;
    ok = ix.BuildPackedIndexes(&swaps) && e.ErrCode == 0;
    d.FileHandle = table;
    d.RecordCount = count;
    d.RecordNo = recno;
    if (recno >= 1 && recno <= count && GetDbfRecord(d, recno)) RecordToImage(a);
  }
  const PackCommit done = ok ? CommitPack(path, swaps) : PackCommit::kRolledBack;
  if (done == PackCommit::kRolledBack) {
    const uint16_t code = e.ErrCode;
    const std::string text = e.ErrText;
    RemoveScratchFiles(swaps);  // the run removes its own copy
    e.ErrCode = code;
    e.ErrText = text;
    return false;
  }
  if (done == PackCommit::kUnfinished) {
    // The files on disk are the next open's to put right; nothing more may
    // be written through this area's old files.
    run.LeaveCopy();
    const uint16_t code = e.ErrCode;
    const std::string text = e.ErrText;
    {
      ErrorsHidden hidden;
      CloseArea();
    }
    e.ErrCode = 0;
    SetError(code, text);
    return false;
  }
  // The commit may have left a folder unsynced: reported, the pack stands.
  uint16_t code = e.ErrCode;
  std::string text = e.ErrText;
  const bool moved = run.Moved();
  run.Adopt();
  if (memo && e.Hooks.memo.ReopenPackedMemo) {
    e.ErrCode = 0;
    if (!e.Hooks.memo.ReopenPackedMemo() && code == 0) {
      code = e.ErrCode;
      text = e.ErrText;
    }
  }
  WorkArea* now = AreaAt(area);
  if (now && indexes) {
    // Rebuilt with the pack when records moved; else rebuilt now, as a
    // pack always leaves freshly built indexes.
    e.ErrCode = 0;
    if (moved && ix.ReopenIndexes) {
      ix.ReopenIndexes();
    } else if (!moved && remove_deleted && ix.Reindex) {
      ix.Reindex();
    }
    if (e.ErrCode != 0 && code == 0) {
      code = e.ErrCode;
      text = e.ErrText;
    }
  }
  now = AreaAt(area);
  if (now) {
    if (remove_deleted) {
      GoToFirstAfterPack(*now);
    } else {
      const int32_t n = now->Dbf.RecordNo;
      if (n >= 1 && n <= now->Dbf.RecordCount && GetDbfRecord(now->Dbf, n)) RecordToImage(*now);
    }
  }
  if (e.ErrCode == 0 && code != 0) {
    e.ErrCode = code;
    e.ErrText = text;
  }
  return e.ErrCode == 0;
}

// Pack and PackMemosOnly: the reopen for exclusive use and back around the
// run.
bool PackCurrent(bool remove_deleted) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("Pack")) return false;
  const uint8_t area = e.CurrentArea;
  WorkArea* a = CurrentWorkArea();
  if (remove_deleted && a->Dbf.RecordCount == 0) return false;

  const bool reopen = !a->Exclusive;
  bool answer = false;
  bool walked = false;
  if (reopen) {
    // Closing the descriptor ends its byte-range locks; the bookkeeping
    // follows, and the records are renumbered anyway.
    {
      ErrorsHidden hidden;
      Unlock();
    }
    e.ErrCode = 0;
    const std::string path = a->Dbf.Path;
    if (uint16_t rc = ReopenDbf(true)) {
      SetError(rc, "Cannot open database exclusively. " + path + " [Pack]");
    } else {
      // Alone with the file now: count what other programs appended.
      uint64_t size = 0;
      if (e.Fs->Size(a->Dbf.FileHandle, &size) == 0) {
        const TableDesc& d = a->Dbf;
        const uint64_t n = size > d.HeaderLen ? (size - d.HeaderLen) / d.RecLen : 0;
        a->Dbf.RecordCount = int32_t(std::min<uint64_t>(n, 0x7FFFFFFF));
      }
      walked = true;
    }
  } else {
    walked = true;
  }
  a = AreaAt(area);
  if (walked && a) answer = RunPack(*a, remove_deleted);
  a = AreaAt(area);
  if (reopen && a && a->Exclusive && a->ReopenedExclusive) {
    const uint16_t code = e.ErrCode;
    const std::string text = e.ErrText;
    const std::string path = a->Dbf.Path;
    if (uint16_t rc = ReopenDbf(false)) {
      SetError(rc, "Cannot re-open database sharable. " + path + " [Pack]");
      return false;
    }
    e.ErrCode = code;
    e.ErrText = text;
  }
  return answer;
}

}  // namespace

bool WriteDeletionMark(TableDesc& d, int32_t n) {
  if (uint16_t rc = Eng().Fs->WriteAt(d.FileHandle, RecordOffset(d, n), d.RecBuf.data(), 1)) {
    SetError(rc, "File:  " + d.Path + " [DeleteRec/RecallRec]");
    return false;
  }
  if (d.FileState != kFileAppended) d.FileState = kFileRewritten;
  return true;
}

bool DeleteRec() {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("DeleteRec")) return false;
  WorkArea& a = *CurrentWorkArea();
  if (!MayChangeMark(a)) {
    SetError(kErrRecordNotLocked, a.Dbf.Path + " " + "Record not locked " + "[DeleteRec]");
    return false;
  }
  if (a.Dbf.RecordNo < 1 || a.Dbf.RecordNo > a.Dbf.RecordCount) {
    SetError(kErrInvalidOperation, a.Dbf.Path + " at EOF [DeleteRec]");
    return false;
  }
  return SetMark(a, dbf::kDeletedMark);
}

bool RecallRec() {
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("RecallRec")) return false;
  WorkArea& a = *CurrentWorkArea();
  if (!MayChangeMark(a)) {
    SetError(kErrRecordNotLocked, "Record not locked [RecallRec]");
    return false;
  }
  RefreshCount(a);
  if (a.Dbf.RecordNo < 1 || a.Dbf.RecordNo > a.Dbf.RecordCount) {
    SetError(kErrInvalidOperation, a.Dbf.Path + " at EOF [RecallRec]");
    return false;
  }
  return SetMark(a, dbf::kLiveMark);
}

bool Pack() {
  return PackCurrent(true);
}

bool PackMemosOnly() {
  return PackCurrent(false);
}

bool EraseFiles(std::string_view pattern_view) {
  EngineState& e = Eng();
  e.ErrCode = 0;
  const std::string pattern(pattern_view);
  if (pattern.find_first_of("?*") == std::string::npos) {
    if (FileHeldOpen(pattern)) {
      SetError(os::kDosSharingViolation,
               "Error erasing " + pattern + ": the file is open in a program");
      return false;
    }
    if (uint16_t rc = e.Fs->Remove(pattern)) {
      SetError(rc, "Error erasing " + pattern);
      return false;
    }
    return true;
  }
  const std::string full = ExpandPath(pattern);
  const size_t slash = full.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  std::vector<std::string> names;
  if (e.Fs->FindFiles(full, &names) != 0) names.clear();  // no such directory: nothing matches
  std::vector<std::string> probe;
  int failed = 0;
  for (const std::string& name : names) {
    if (name.empty() || name[0] == '.') continue;  // hidden
    const std::string path = dir + name;
    if (e.Fs->FindFiles(path + "/*", &probe) == 0) continue;  // a directory
    if (FileHeldOpen(path) || e.Fs->Remove(path) != 0) ++failed;
  }
  if (failed > 0) {
    SetError(os::kDosAccessDenied,
             "Could not erase " + std::to_string(failed) + " files like " + pattern);
    return false;
  }
  return true;
}

}  // namespace kelvane
