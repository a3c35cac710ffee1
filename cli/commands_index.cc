// Index commands: INDEX ON, USE ... INDEX, SET INDEX TO, SET ORDER TO,
// REINDEX, SEEK, FOUND and CHECK INDEX. (FOUND() is a function of the
// expression engine and works in every expression.)
//
// DESCENDING: an index on a dBASE expression keeps the expression's value,
// so for a number or a date the tool indexes the negated value instead (an
// ordinary expression index that any program opens, rebuilds and keeps
// current). A character key has no such form: an index file keeps only its
// key expression, and a complemented key would need a key function that no
// later run and no other program has, so PACK or a reopen would lose the
// order. The tool refuses DESCENDING for a character key instead.
#include <string>

#include "cli/command.h"
#include "cli/lock_wait.h"
#include "cli/progress.h"
#include "cli/shell.h"
#include "cli/table_text.h"
#include "cli/text_args.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/base/paths.h"
#include "engine/expr/dates.h"
#include "engine/expr/expr.h"
#include "engine/index/index_build.h"
#include "engine/index/index_check.h"
#include "engine/index/index_desc.h"
#include "engine/index/index_manager.h"
#include "engine/index/index_search.h"
#include "engine/os/dos_errors.h"
#include "engine/table/navigation.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

bool NoArgs(std::string_view args, const char* op) {
  if (Trimmed(args, kBlankOrTab).empty()) return true;
  return Fail(
      220, "Unexpected text after " + std::string(op) + ": " + std::string(args) + " [" + op + "]");
}

// Position of a whole keyword (any case) in `text`, or npos.
size_t FindWord(std::string_view text, std::string_view word) {
  const std::string up = UpperAscii(text);
  QuoteScan quotes;  // a keyword inside a character literal is part of the literal
  for (size_t at = 0; at < up.size(); ++at) {
    if (!quotes.Outside(up[at])) continue;
    const bool left = at == 0 || up[at - 1] == ' ';
    const bool right = at + word.size() == up.size() ||
                       (at + word.size() < up.size() && up[at + word.size()] == ' ');
    if (left && right && up.compare(at, word.size(), word) == 0) return at;
  }
  return std::string::npos;
}

// Opens the named indexes (blank or comma separated, a name with blanks in
// quotes) in slots 1.., the first controlling.
bool OpenIndexes(std::string_view list) {
  std::vector<std::string> names;
  for (;;) {
    while (!list.empty() && (list.front() == ',' || list.front() == ' ')) list.remove_prefix(1);
    if (list.empty()) break;
    std::string name = TakeFileName(list, ",");
    if (!name.empty()) names.push_back(name);
  }
  CloseAllIndexes();
  Eng().ErrCode = 0;
  if (names.size() > kIndexSlots)
    return Fail(kErrInvalidParameter, "More than 16 indexes [SET INDEX]");
  int slot = 1;
  for (const std::string& n : names) {
    const std::string full = ExpandPath(DefaultExtension(n, "ndx"));
    Set_Index_ToCB(nullptr, QuoteFileName(full), slot);
    if (Eng().ErrCode != 0) return false;
    ++slot;
  }
  if (!names.empty()) Set_Order_To(1);
  return Eng().ErrCode == 0;
}

bool IndexOn(Shell& shell, std::string_view args) {
  // INDEX ON <expr> TO <file> [UNIQUE] [DESCENDING]
  const size_t to = FindWord(args, "TO");
  if (to == std::string::npos)
    return Fail(kErrInvalidParameter, "Syntax: INDEX ON <expression> TO <file> [INDEX ON]");
  std::string expr = RTrim(std::string(args.substr(0, to)));
  std::string rest = LTrim(std::string(args.substr(to + 2)));
  bool unique = false, descending = false;
  for (;;) {
    size_t u = FindWord(rest, "UNIQUE");
    if (u != std::string::npos) {
      unique = true;
      rest.erase(u, 6);
      continue;
    }
    size_t d = FindWord(rest, "DESCENDING");
    if (d != std::string::npos) {
      descending = true;
      rest.erase(d, 10);
      continue;
    }
    break;
  }
  std::string_view after = rest;
  const std::string name = TakeFileName(after);
  if (expr.empty() || name.empty() || !Trimmed(after, kBlankOrTab).empty()) {
    return Fail(kErrInvalidParameter,
                "Syntax: INDEX ON <expression> TO <file> [UNIQUE] [DESCENDING] [INDEX ON]");
  }
  if (NoDatabaseInUse("INDEX ON")) return false;
  if (!Writable("INDEX ON")) return false;
  if (!Typed(std::string(expr), "INDEX ON", &expr)) return false;
  const std::string file = ExpandPath(DefaultExtension(name, "ndx"));
  CloseAllIndexes();
  Eng().ErrCode = 0;
  std::string key = expr;
  if (descending) {
    CompiledExpr* e = AssignExpr(expr);
    if (!e) return false;
    const char type = e->resultType;
    FreeExpr(e);
    if (type == 'C') {
      return Fail(kErrInvalidParameter,
                  "DESCENDING needs a numeric or date key; an index on a character expression "
                  "keeps ascending order [INDEX ON]");
    }
    if (type != 'N' && type != 'D')
      return Fail(kErrInternal, "Wrong parser return type [INDEX ON]");
    key = type == 'N' ? "-(" + expr + ")" : "-VAL(DTOS(" + expr + "))";
  }
  {
    Progress progress(shell, "Indexing", RecCount());
    progress.Announce();
    MakeIndex(key, QuoteFileName(file) + (unique ? " UNIQUE" : ""));
  }
  if (Eng().ErrCode != 0) return false;
  return OpenIndexes(QuoteFileName(file));
}

bool UseWithIndex(Shell&, std::string_view args) {
  if (args.empty()) return CloseArea();
  const size_t at = FindWord(args, "INDEX");
  if (at == std::string::npos) return USE(args);
  // The USE text ends at INDEX; the index names run to the next keyword.
  std::string table(args.substr(0, at));
  std::string list(args.substr(at + 5));
  for (const char* word : {"EXCLUSIVE", "ALIAS"}) {
    size_t w = FindWord(list, word);
    if (w != std::string::npos) {
      table += " " + list.substr(w);
      list.resize(w);
    }
  }
  if (!USE(table)) return false;
  if (RTrim(list).empty()) return Fail(kErrInvalidParameter, "Missing index file name [USE]");
  return OpenIndexes(list);
}

bool SetIndex(Shell&, std::string_view args) {
  // SET INDEX TO [<ndx>, ...]
  if (!KeywordMatches(args.substr(0, 2), "TO", 2) || (args.size() > 2 && args[2] != ' ')) {
    return Fail(kErrInvalidParameter, "Syntax: SET INDEX TO [<file>, ...] [SET INDEX]");
  }
  if (NoDatabaseInUse("SET INDEX")) return false;
  return OpenIndexes(args.substr(2));
}

bool SetOrder(Shell&, std::string_view args) {
  if (args.size() < 2 || UpperAscii(args.substr(0, 2)) != "TO") {
    return Fail(kErrInvalidParameter, "Syntax: SET ORDER TO <n> [SET ORDER]");
  }
  int32_t n = 0;
  if (!ParseInt32(Trimmed(args.substr(2), kBlankOrTab), &n))
    return Fail(kErrInvalidParameter, "Syntax: SET ORDER TO <n> [SET ORDER]");
  Set_Order_To(n);
  return Eng().ErrCode == 0;
}

bool ReindexCmd(Shell& shell, std::string_view args) {
  if (!NoArgs(args, "REINDEX")) return false;
  if (NoDatabaseInUse("REINDEX")) return false;
  if (!Writable("REINDEX")) return false;
  Progress progress(shell, "Indexing", RecCount());
  progress.Announce();
  Reindex();
  return Eng().ErrCode == 0;
}

bool Seek(Shell& shell, std::string_view args) {
  if (NoDatabaseInUse("SEEK")) return false;
  if (args.empty()) return Fail(kErrInvalidParameter, "Syntax: SEEK <expression> [SEEK]");
  std::string typed;
  if (!Typed(args, "SEEK", &typed)) return false;
  CompiledExpr* e = AssignExpr(typed);
  if (!e) return false;
  std::string text;
  if (Evaluate(e)) {
    if (e->resultType == 'C') {
      text = ResultText(e);
    } else if (e->resultType == 'D') {
      // With its century: a two-digit year would be read in today's century.
      const bool century = Eng().CenturyOn;
      Eng().CenturyOn = true;
      text = DisplayText(static_cast<int32_t>(ResultNumber(e)));
      Eng().CenturyOn = century;
    } else if (e->resultType == 'N') {
      text = NumberToText(ResultNumber(e), 20, 6);
    }
  }
  const bool ok = Eng().ErrCode == 0;
  FreeExpr(e);
  if (!ok) return false;
  Find(text);
  if (Eng().ErrCode != 0) return false;
  if (!FoundFlag()) {
    shell.EndReadLease();  // output may block
    shell.status() << "Not found\n";
  }
  return true;
}

bool FoundCmd(Shell& shell, std::string_view args) {
  if (!NoArgs(args, "FOUND")) return false;
  shell.out() << (FoundFlag() ? ".T." : ".F.") << "\n";
  return true;
}

bool CheckIndexCmd(Shell& shell, std::string_view args) {
  if (NoDatabaseInUse("CHECK INDEX")) return false;
  int32_t slot = 1;
  if (!Trimmed(args, kBlankOrTab).empty() && !ParseInt32(Trimmed(args, kBlankOrTab), &slot)) {
    return Fail(kErrInvalidParameter, "Syntax: CHECK INDEX [<n>] [CHECK INDEX]");
  }
  if (slot < 1 || slot > kIndexSlots)
    return Fail(kErrInvalidParameter, "Index order out of range [CHECK INDEX]");
  IndexCheckReport r = CheckIndex(slot);
  if (!r.ok && r.keys == 0 && r.faults.size() == 1 && Eng().ErrCode != 0) return false;
  Eng().ErrCode = 0;
  if (r.ok) {
    shell.out() << "ok: " << r.keys << " keys, depth " << r.depth << "\n";
    return true;
  }
  for (const std::string& f : r.faults) shell.out() << f << "\n";
  // Exit status 1: the check ran and found faults.
  return Fail(os::kDosInvalidFunction,
              IndexPathAt(slot) + ": " + std::to_string(r.faults.size()) + " faults [CHECK INDEX]");
}

}  // namespace

CommandList IndexCommands() {
  return {
      {{"USE"},
       4,
       UseWithIndex,
       "USE [<file> [INDEX <ndx>[, <ndx>...]] [EXCLUSIVE] [ALIAS <name>]]",
       "open a table in the current work area, with its indexes; USE alone closes it"},
      {{"INDEX", "ON"},
       4,
       IndexOn,
       "INDEX ON <expression> TO <file> [UNIQUE] [DESCENDING]",
       "build an index of the current table and open it (DESCENDING: numeric and date keys)"},
      {{"SET", "INDEX"},
       4,
       SetIndex,
       "SET INDEX TO [<ndx>[, <ndx>...]]",
       "open indexes (the first controls the order); SET INDEX TO alone closes them"},
      {{"SET", "ORDER"},
       4,
       SetOrder,
       "SET ORDER TO <n>",
       "make the n-th open index controlling (0: record order)"},
      {{"REINDEX"}, 4, ReindexCmd, "REINDEX", "rebuild every open index"},
      {{"SEEK"},
       4,
       Seek,
       "SEEK <expression>",
       "move to the first record whose key matches, else \"Not found\"",
       true},
      {{"FOUND"}, 5, FoundCmd, "FOUND", "whether the last SEEK found its key (.T. or .F.)"},
      {{"CHECK", "INDEX"},
       4,
       CheckIndexCmd,
       "CHECK INDEX [<n>]",
       "check the n-th index (controlling one by default) against the table"},
  };
}

}  // namespace kelvane::cli
