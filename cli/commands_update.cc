// Changing tables: APPEND BLANK, DELETE, RECALL, PACK and ERASE.
//
// In shared use each command takes the lock it needs (the append lock for
// APPEND BLANK, the current record's lock for DELETE and RECALL) and
// releases it when it is done. A lock another program holds is tried for
// about a second and then reported ("... is in use by another"), so a batch
// run ends with an error instead of waiting without end.
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/shell.h"
#include "cli/text_args.h"
#include "engine/engine_state.h"
#include "engine/table/errors.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack.h"
#include "engine/table/paths.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

constexpr int kLockAttempts = 10;
constexpr uint32_t kLockPauseMs = 100;

// Tries `lock` a bounded number of times with a short pause in between.
template <class Lock>
bool TryLock(Lock lock) {
  for (int i = 0; i < kLockAttempts; ++i) {
    if (lock()) return true;
    if (Eng().ErrCode != 0) return false;
    if (i + 1 < kLockAttempts) Eng().Fs->Sleep(kLockPauseMs);
  }
  return false;
}

// Runs `op` and keeps its error while the lock is released again.
template <class Op, class Release>
bool ThenRelease(Op op, Release release) {
  EngineState& e = Eng();
  bool ok = op();
  const uint16_t code = e.ErrCode;
  const std::string text = e.ErrText;
  release();
  e.ErrCode = code;
  e.ErrText = text;
  return ok && code == 0;
}

bool AppendBlank(Shell&, std::string_view args) {
  const std::string op = "APPEND BLANK";
  if (!NoArgs(args, op.c_str())) return false;
  if (NoDatabaseInUse(op)) return false;
  WorkArea& a = *CurrentWorkArea();
  const bool lock = Eng().SharedMode && !IsExclusive() && a.LockState != kLockAppend;
  if (lock && !TryLock([] { return ALock(); })) {
    if (Eng().ErrCode != 0) return false;
    if (a.LockState == kLockRecords) {
      return Fail(1200, "Records are locked here; the table cannot be locked for appending [" + op + "]");
    }
    return FailInUse("Table is in use by another for appending: " + a.Dbf.Path + " [" + op + "]");
  }
  return ThenRelease(
      [] { return ClearRecord() && Append(); },
      [lock] {
        if (lock) Unlock();
      });
}

// DELETE and RECALL: `mark` under the current record's lock.
bool MarkRecord(std::string_view args, const std::string& op, bool (*mark)()) {
  if (!NoArgs(args, op.c_str())) return false;
  if (NoDatabaseInUse(op)) return false;
  const int32_t n = RecNo();
  if (n < 1 || n > RecCount()) return Fail(212, "No current record: at end of file [" + op + "]");
  const bool lock = !IsExclusive() && !IsLocked(n);
  if (lock && !TryLock([] { return RLock(); })) {
    if (Eng().ErrCode != 0) return false;
    return FailInUse("Record is in use by another: #" + std::to_string(n) + " [" + op + "]");
  }
  return ThenRelease(mark, [lock, n] {
    if (lock) UnlockRec(n);
  });
}

bool Delete(Shell&, std::string_view args) { return MarkRecord(args, "DELETE", [] { return DeleteRec(); }); }
bool Recall(Shell&, std::string_view args) { return MarkRecord(args, "RECALL", [] { return RecallRec(); }); }

bool PackCmd(Shell& shell, std::string_view args) {
  if (!NoArgs(args, "PACK")) return false;
  if (NoDatabaseInUse("PACK")) return false;
  if (!Pack() && Eng().ErrCode != 0) return false;  // an empty table has nothing to pack
  if (!CurrentWorkArea()) return Eng().ErrCode == 0;
  shell.out() << RecCount() << " records kept\n";
  return Eng().ErrCode == 0;
}

// Whether `path` is the file of a table open in some work area.
bool IsOpenTable(const std::string& path) {
  const std::string full = UpperName(ExpandPath(path));
  for (int i = 1; i <= kMaxAreas; ++i) {
    if (const WorkArea* a = AreaAt(i); a && UpperName(ExpandPath(a->Dbf.Path)) == full) return true;
  }
  return false;
}

bool Erase(Shell&, std::string_view args) {
  // One name: the whole text, or a quoted name.
  std::string_view rest = Trimmed(args);
  std::string pattern(rest);
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    pattern = TakeFileName(rest);
    if (!Trimmed(rest).empty()) {
      return Fail(220, "Unexpected text after the file name: " + std::string(Trimmed(rest)) + " [ERASE]");
    }
  }
  if (pattern.empty()) return Fail(220, "Missing file name or pattern [ERASE]");
  // An open table is never erased under its work area.
  std::vector<std::string> paths;
  if (pattern.find_first_of("?*") == std::string::npos) {
    paths.push_back(pattern);
  } else {
    const std::string full = ExpandPath(pattern);
    const std::string dir = full.substr(0, full.rfind('/') + 1);
    std::vector<std::string> names;
    if (Eng().Fs->FindFiles(full, &names) == 0) {
      for (const std::string& n : names) paths.push_back(dir + n);
    }
  }
  for (const std::string& p : paths) {
    if (IsOpenTable(p)) return Fail(5, "File is open in a work area: " + p + " [ERASE]");
  }
  return EraseFiles(pattern);
}

}  // namespace

CommandList UpdateCommands() {
  return {
      {{"APPEND", "BLANK"}, 4, AppendBlank, "APPEND BLANK", "add a blank record at the end and go to it"},
      {{"DELETE"}, 4, Delete, "DELETE", "mark the current record deleted"},
      {{"RECALL"}, 4, Recall, "RECALL", "take the deletion mark off the current record"},
      {{"PACK"}, 4, PackCmd, "PACK", "remove the records marked deleted for good"},
      {{"ERASE"}, 4, Erase, "ERASE <file> | ERASE <pattern>", "delete a file, or the files matching * and ?"},
  };
}

}  // namespace kelvane::cli
