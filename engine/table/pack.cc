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
#include "engine/table/pack_copy.h"
#include "engine/table/record_image.h"
#include "engine/table/scratch_files.h"
#include "engine/table/table_io.h"
#include "engine/table/work_areas.h"

namespace kelvane {
namespace {

// The lock rule of DeleteRec and RecallRec.
bool MayChangeMark(const WorkArea& a) {
  if (a.Exclusive) return true;
  // An append lock refuses the change even when LockList is not empty; under other lock states the
  // current record number itself must be listed.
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
  // WriteDeletionMark takes its byte from RecBuf, so the buffer has to change before the write.
  // The image holds a 0/1 flag rather than the mark byte, and may be absent.
  d.RecBuf[0] = mark;
  if (WriteDeletionMark(d, d.RecordNo)) return true;
  d.RecBuf[0] = old_mark;
  if (a.Image) a.Image[0] = old_flag;
  return false;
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

// What a pack changes besides the table.
struct PackScope {
  bool remove_deleted;
  bool memo;     // the memo file is packed with the table
  bool indexes;  // the area has indexes open
};

// Steps 1 to 3: every new file under its scratch name, made durable; the
// pairs go to *swaps (the copy first). False with the error set.
bool WriteNewFiles(WorkArea& a, PackCopy& copy, const PackScope& scope,
                   std::vector<FileSwap>* swaps) {
  EngineState& e = Eng();
  TableDesc& d = a.Dbf;
  if (!copy.WriteCopy()) return false;
  swaps->push_back({copy.copy_path(), NameOnDisk(d.Path)});
  if (scope.memo) {
    FileSwap swap;
    e.ErrCode = 0;
    if (!e.Hooks.memo.WritePackedMemo(copy.copy(), copy.kept(), &swap) || e.ErrCode != 0)
      return false;
    swaps->push_back(swap);
  }
  if (!copy.FlushCopy()) return false;
  IndexHooks& ix = e.Hooks.index;
  if (!copy.Moved() || !scope.indexes || !ix.BuildPackedIndexes) return true;
  // The indexes are built from the copy, as the table will be.
  const os::FileHandle table = d.FileHandle;
  const int32_t count = d.RecordCount, recno = d.RecordNo;
  d.FileHandle = copy.copy();
  d.RecordCount = copy.kept();
  d.RecordNo = copy.kept() > 0 ? 1 : 0;
  e.ErrCode = 0;
  const bool ok = ix.BuildPackedIndexes(swaps) && e.ErrCode == 0;
  d.FileHandle = table;
  d.RecordCount = count;
  d.RecordNo = recno;
  if (recno >= 1 && recno <= count && GetDbfRecord(d, recno)) RecordToImage(a);
  return ok;
}

// Step 5: the area goes on with the new files. The first error of the
// steps (or one the commit left) is the one reported.
bool GoOnWithNewFiles(uint8_t area, PackCopy& copy, const PackScope& scope) {
  EngineState& e = Eng();
  // A folder the commit could not sync is reported first.
  const uint16_t commit_code = e.ErrCode;
  const std::string commit_text = e.ErrText;
  FirstError first;
  const bool moved = copy.Moved();
  copy.Adopt();
  if (scope.memo && e.Hooks.memo.ReopenPackedMemo) {
    e.ErrCode = 0;
    e.Hooks.memo.ReopenPackedMemo();
    first.Note();
  }
  IndexHooks& ix = e.Hooks.index;
  if (AreaAt(area) && scope.indexes) {
    // Rebuilt with the pack when records moved; else rebuilt now, as a
    // pack always leaves freshly built indexes.
    e.ErrCode = 0;
    if (moved && ix.ReopenIndexes) {
      ix.ReopenIndexes();
    } else if (!moved && scope.remove_deleted && ix.Reindex) {
      ix.Reindex();
    }
    first.Note();
  }
  if (WorkArea* now = AreaAt(area)) {
    if (scope.remove_deleted) {
      GoToFirstAfterPack(*now);
    } else {
      const int32_t n = now->Dbf.RecordNo;
      if (n >= 1 && n <= now->Dbf.RecordCount && GetDbfRecord(now->Dbf, n)) RecordToImage(*now);
    }
    first.Note();
  }
  first.Restore();
  if (commit_code != 0) {
    e.ErrCode = commit_code;
    e.ErrText = commit_text;
  }
  return e.ErrCode == 0;
}

// The pack of the current area, which holds its table exclusively.
//
// Crash safety. Whatever stops the program or fails, the next open sees
// either the old table with its old memo file and indexes or the packed
// table with its packed memo file and rebuilt indexes, never a mix:
//   1. the packed table is written complete to its scratch file (PackCopy);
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
  PackCopy copy(a, remove_deleted);
  if (!copy.Walk(d.RecordCount)) return false;
  IndexHooks& ix = e.Hooks.index;
  const PackScope scope{remove_deleted, d.HasMemo && e.Hooks.memo.WritePackedMemo != nullptr,
                        ix.HasOpenIndexes && ix.HasOpenIndexes()};
  if (!copy.Moved() && !scope.memo) {
    if (!copy.FinishInPlace() || !GoToFirstAfterPack(a)) return false;
    if (!remove_deleted || !scope.indexes || !ix.Reindex) return true;
    e.ErrCode = 0;
    ix.Reindex();
    return e.ErrCode == 0;
  }
  std::vector<FileSwap> swaps;
  const bool written = WriteNewFiles(a, copy, scope, &swaps);
  switch (written ? CommitPack(path, swaps) : PackCommit::kRolledBack) {
    case PackCommit::kRolledBack: {
      const uint16_t code = e.ErrCode;
      const std::string text = e.ErrText;
      RemoveScratchFiles(swaps);  // the copy removes itself too
      e.ErrCode = code;
      e.ErrText = text;
      return false;
    }
    case PackCommit::kUnfinished: {
      // The files on disk are the next open's to put right; nothing more
      // may be written through this area's old files.
      copy.LeaveCopy();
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
    case PackCommit::kDone:
      break;
  }
  return GoOnWithNewFiles(area, copy, scope);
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
