// Changing tables: APPEND BLANK, DELETE, RECALL, PACK and ERASE.
//
// In shared use each command takes the lock it needs (the append lock for
// APPEND BLANK, the current record's lock for DELETE and RECALL) and
// releases it when it is done, waiting for it as cli/lock_wait.h says.
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/lock_wait.h"
#include "cli/progress.h"
#include "cli/shell.h"
#include "cli/text_args.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/os/dos_errors.h"
#include "engine/table/locks.h"
#include "engine/table/navigation.h"
#include "engine/table/pack.h"
#include "engine/table/record_image.h"
#include "engine/table/record_update.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

bool AppendBlank(Shell&, std::string_view args) {
  const std::string op = "APPEND BLANK";
  if (!NoArgs(args, op.c_str())) return false;
  if (NoDatabaseInUse(op)) return false;
  bool locked = false;
  if (!LockForAppend(op, &locked)) return false;
  return ThenRelease([] { return ClearRecord() && Append(); }, [locked] { ReleaseAppend(locked); });
}

// DELETE and RECALL: `mark` under the current record's lock.
bool MarkRecord(std::string_view args, const std::string& op, bool (*mark)()) {
  if (!NoArgs(args, op.c_str())) return false;
  if (NoDatabaseInUse(op)) return false;
  bool locked = false;
  if (!LockRecord(op, &locked)) return false;
  return ThenRelease(mark, [locked] { ReleaseRecord(locked); });
}

bool Delete(Shell&, std::string_view args) {
  return MarkRecord(args, "DELETE", [] { return DeleteRec(); });
}
bool Recall(Shell&, std::string_view args) {
  return MarkRecord(args, "RECALL", [] { return RecallRec(); });
}

bool PackCmd(Shell& shell, std::string_view args) {
  if (!NoArgs(args, "PACK")) return false;
  if (NoDatabaseInUse("PACK")) return false;
  if (!Writable("PACK")) return false;
  {
    Progress progress(shell, "Packing", RecCount());
    progress.Announce();
    if (!Pack() && Eng().ErrCode != 0) return false;  // an empty table has nothing to pack
  }
  if (!CurrentWorkArea()) return Eng().ErrCode == 0;
  shell.status() << RecCount() << " records kept\n";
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
  std::string_view rest = Trimmed(args, kBlankOrTab);
  std::string pattern(rest);
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    pattern = TakeFileName(rest);
    if (!Trimmed(rest, kBlankOrTab).empty()) {
      return Fail(kErrInvalidParameter, "Unexpected text after the file name: " +
                                            std::string(Trimmed(rest, kBlankOrTab)) + " [ERASE]");
    }
  }
  if (pattern.empty()) return Fail(kErrInvalidParameter, "Missing file name or pattern [ERASE]");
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
    if (IsOpenTable(p))
      return Fail(os::kDosAccessDenied, "File is open in a work area: " + p + " [ERASE]");
  }
  return EraseFiles(pattern);
}

}  // namespace

CommandList UpdateCommands() {
  return {
      {{"APPEND", "BLANK"},
       4,
       AppendBlank,
       "APPEND BLANK",
       "add a blank record at the end and go to it"},
      {{"DELETE"}, 4, Delete, "DELETE", "mark the current record deleted"},
      {{"RECALL"}, 4, Recall, "RECALL", "take the deletion mark off the current record"},
      {{"PACK"}, 4, PackCmd, "PACK", "remove the records marked deleted for good"},
      {{"ERASE"},
       4,
       Erase,
       "ERASE <file> | ERASE <pattern>",
       "delete a file, or the files matching * and ?"},
  };
}

}  // namespace kelvane::cli
