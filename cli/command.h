// The command table of kelvane-db. Each group of commands lives in its own
// file and returns its list; AllCommands (command_table.cc) is the one place
// that puts the groups together, so a new group is one function and one
// line there.
//
// A command is named by one or more keywords ("GO TOP", "DISPLAY
// STRUCTURE"). Each keyword may be written in any letter case and shortened
// to `min_abbrev` letters or more ("DISP STRU"); a keyword shorter than that
// is written whole. When several commands match a line, the one with the
// most keywords wins ("DISPLAY STRUCTURE" before "DISPLAY").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::cli {

class Shell;

// Runs a command with the text after its keywords (leading and trailing
// blanks removed). Returns false on failure with the engine's error state
// (ErrCode, ErrText) set; the shell reports it.
using Handler = bool (*)(Shell& shell, std::string_view args);

struct Command {
  std::vector<std::string_view> keywords;  // upper case
  int min_abbrev = 4;
  Handler run = nullptr;
  std::string_view usage;  // as HELP shows it, e.g. "GO TOP | GO BOTTOM | GO <n>"
  std::string_view help;   // one line
  // Only looks the controlling index up and writes nothing while the shell's
  // read lease is held: consecutive such commands share one read lock
  // (engine/table/read_lease.h).
  bool index_lookup = false;
};

using CommandList = std::vector<Command>;

// The groups (one file each).
CommandList IndexCommands();  // commands_index.cc: USE [... INDEX], INDEX ON, SET INDEX, SET ORDER,
                              // REINDEX, SEEK, FOUND, CHECK INDEX
CommandList ShellCommands();  // commands_shell.cc: HELP, QUIT
CommandList TableCommands();  // commands_table.cc: CREATE, SELECT, CLOSE ALL
CommandList NavigationCommands();   // commands_navigation.cc: GO, SKIP, SET DELETED
CommandList DisplayCommands();      // commands_display.cc: DISPLAY STRUCTURE
CommandList UpdateCommands();       // commands_update.cc: APPEND BLANK, DELETE, RECALL, PACK, ERASE
CommandList ExprCommands();         // commands_expr.cc: ?, LIST, DISPLAY, COUNT, SET FILTER TO,
                                    // REPLACE, SEARCH, CONTINUE
CommandList InterchangeCommands();  // commands_interchange.cc: COPY TO, APPEND FROM, APPEND MEMO,
                                    // COPY MEMO

// The groups put together in order. Each keyword sequence may be named by
// one command only: a second command with the same keywords is refused
// (nothing, with its keywords in `duplicate`).
std::optional<CommandList> JoinCommandGroups(const std::vector<CommandList>& groups,
                                             std::string* duplicate);

// Every command of the tool, in the order HELP lists them. A keyword
// sequence defined twice is a fault of the tool: it stops at once.
const CommandList& AllCommands();

struct CommandMatch {
  const Command* command = nullptr;
  std::string_view args;  // the rest of the line, trimmed
};

// The command a line names, or nothing. "?" is a keyword of its own also
// when the text follows without a blank ("?name").
std::optional<CommandMatch> FindCommand(const CommandList& commands, std::string_view line);

// True when `word` names `keyword` under the abbreviation rule.
bool KeywordMatches(std::string_view word, std::string_view keyword, int min_abbrev);

}  // namespace kelvane::cli
