#include "engine/table/pack.h"

#include <algorithm>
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

// Header bytes 0..7 for `count` records and today's date.
void StampHeader(TableDesc& d, int32_t count) {
  const CivilDate today = Eng().Fs->Today();
  auto& hd = d.Header;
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

// One run of the record walk of Pack. Records are read in blocks; live
// records that follow the first deleted one are gathered and written to the
// scratch file in blocks.
class PackRun {
 public:
  explicit PackRun(WorkArea& a) : a_(a), d_(a.Dbf), fs_(*Eng().Fs) {}
  ~PackRun() { DropScratch(); }

  // Walks `count` records; false with the error set.
  bool Walk(int32_t count);
  // Puts the packed table in place of the old one; false with the error set.
  bool Finish();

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
  int32_t kept_ = 0;
  size_t block_records_ = 1;
  std::vector<uint8_t> in_, out_;
  size_t out_used_ = 0;
  std::string scratch_path_;
  os::FileHandle scratch_ = os::kNoFile;
  uint64_t scratch_end_ = 0;  // bytes of the scratch file written so far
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
      if (rec[0] == dbf::kDeletedMark) {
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
  scratch_path_ = ScratchName(d_.Path);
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

bool PackRun::Finish() {
  EngineState& e = Eng();
  const uint64_t end = RecordOffset(d_, kept_ + 1);
  const uint8_t mark = dbf::kEndOfFileMark;
  if (scratch_ == os::kNoFile) {
    // Nothing moves: the file is cut after the last record and closed again.
    d_.FileState = kFileAppended;
    uint16_t rc = fs_.Truncate(d_.FileHandle, end);
    if (rc == 0) rc = Eng().Fs->WriteAt(d_.FileHandle, end, &mark, 1);
    if (rc != 0) return PackFailed(rc);
    d_.RecordCount = kept_;
    return CommitDbf(d_);
  }
  if (!FlushOut()) return false;
  if (uint16_t rc = Eng().Fs->WriteAt(scratch_, end, &mark, 1)) return WriteFailed(rc);
  StampHeader(d_, kept_);
  if (uint16_t rc = Eng().Fs->WriteAt(scratch_, 0, d_.Header.data(), dbf::kUpdateBytes))
    return WriteFailed(rc);
  if (uint16_t rc = fs_.Flush(scratch_)) {
    SetError(rc, "Unable to flush file [FlushFile]");
    return false;
  }
  const std::string target = NameOnDisk(d_.Path);
  if (uint16_t rc = fs_.Rename(scratch_path_, target)) return PackFailed(rc);
  // The scratch file is the table now; its descriptor was opened
  // exclusively when it was created.
  fs_.Close(d_.FileHandle);
  d_.FileHandle = scratch_;
  scratch_ = os::kNoFile;
  d_.RecordCount = kept_;
  d_.FileState = kFileUnchanged;
  e.ErrCode = 0;
  if (uint16_t rc = fs_.Flush(d_.FileHandle)) {
    SetError(rc, "Unable to flush file [FlushFile]");
    return false;
  }
  return true;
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
  EngineState& e = Eng();
  e.ErrCode = 0;
  if (NoDatabaseInUse("Pack")) return false;
  const uint8_t area = e.CurrentArea;
  WorkArea* a = CurrentWorkArea();
  if (a->Dbf.RecordCount == 0) return false;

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
  if (walked && a) {
    PackRun run(*a);
    if (!run.Walk(a->Dbf.RecordCount) || !run.Finish()) return false;
    TableDesc& d = a->Dbf;
    if (d.RecordCount > 0) {
      if (!GetDbfRecord(d, 1)) return false;
      RecordToImage(*a);
      d.RecordNo = 1;
      d.AtEof = false;
      d.AtBof = false;
    } else {
      BlankRecord(*a);
      d.RecordNo = 0;
      d.AtEof = true;
      d.AtBof = true;
    }
    answer = true;
    uint16_t memo_code = 0;
    std::string memo_text;
    if (d.HasMemo && e.Hooks.memo.PackMemoFile) {
      e.ErrCode = 0;
      if (!e.Hooks.memo.PackMemoFile() || e.ErrCode != 0) {
        answer = false;
        memo_code = e.ErrCode;
        memo_text = e.ErrText;
      }
    }
    // The records have moved whatever the memo step gave: the indexes are
    // rebuilt in every case, and the memo step's error is the one reported.
    a = AreaAt(area);
    IndexHooks& ix = e.Hooks.index;
    if (a && ix.HasControllingIndex && ix.HasControllingIndex() && ix.Reindex) {
      e.ErrCode = 0;
      ix.Reindex();
      if (e.ErrCode != 0) answer = false;
    }
    if (memo_code != 0) {
      e.ErrCode = memo_code;
      e.ErrText = memo_text;
    }
  }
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
