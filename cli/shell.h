// The kelvane-db shell: runs command lines through the command table over
// the engine, reports errors the way the engine's fatal display words them
// ("<message> (Error # N) <context>") on the error stream, and turns the
// first error of a batch run into the exit status (1 when another program
// holds what the command needs: a lock, or the file itself (sharing and lock
// violations 32 and 33, 225 "Exclusive Use() required"); ExitStatusFor(code)
// for every other error).
//
// The engine runs with ShowErrors off; the shell looks at ErrCode after
// every command.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/read_lease.h"

namespace kelvane::cli {

struct ShellOptions {
  bool csv = false;       // LIST, DISPLAY and ? write RFC 4180 lines
  bool progress = false;  // the error stream is a terminal: long commands show progress
};

class LineReader;  // cli/line_reader.h

class Shell {
 public:
  Shell(ShellOptions options, std::ostream& out, std::ostream& err);

  // Runs one command line. Blank lines and lines starting with "*" do
  // nothing. Returns false when the command failed; the error was written
  // to the error stream and its code is last_error().
  bool Execute(std::string_view line);

  // Runs each text as one command, in order, up to the first error or QUIT;
  // then closes every table. Returns the exit status: 0, or ExitStatusFor
  // of the first error's code.
  int RunCommands(const std::vector<std::string>& commands);

  // Reads commands one per line from `reader`. Interactive: asks with the
  // prompt ". " before each line and goes on after an error (the exit
  // status is then 0 unless closing the tables fails); otherwise ends at
  // the first error like RunCommands.
  int RunLines(LineReader& reader, bool interactive);

  // Standard output: only the data a command was asked for (CSV stays pure).
  std::ostream& out() { return out_; }
  // Status and progress messages ("3 records kept"): the error stream.
  std::ostream& status() {
    EndReadLease();  // output may block
    out_.flush();
    return err_;
  }
  const ShellOptions& options() const { return options_; }
  void RequestQuit() { quit_ = true; }
  bool quit_requested() const { return quit_; }
  uint16_t last_error() const { return last_error_; }
  // Gives the read lease of consecutive look-ups back now (before output
  // that may block, or before closing tables outside the shell).
  void EndReadLease() { lease_.Release(); }
  // The exit status of the last failure: 1 when another program held the
  // lock the command needed, else ExitStatusFor(last_error()).
  int last_status() const { return last_status_; }

 private:
  // Closes every table at the end of a run; false (reported) on failure.
  bool Finish();
  void Report(uint16_t code, const std::string& context);
  // Shows what the engine repaired on the way ("Note: ..." lines).
  void ReportNotices();

  ShellOptions options_;
  // Consecutive index look-ups (SEEK after SEEK, also from lines of input
  // that are already there) share one read lease of at most this many.
  static constexpr int kLookupsPerLease = 4096;
  ReadLease lease_{kLookupsPerLease};
  std::ostream& out_;
  std::ostream& err_;
  bool quit_ = false;
  uint16_t last_error_ = 0;
  int last_status_ = 0;
};

// Sets the engine's error state for a failure of the tool itself (a syntax
// error, an unknown name) and returns false, so handlers can
// `return Fail(kErrInvalidParameter, "... [CREATE]");`.
bool Fail(uint16_t code, std::string_view context);

// True when a command that takes no arguments got none; otherwise
// Fail(kErrInvalidParameter, "Unexpected text: <args> [<op>]").
bool NoArgs(std::string_view args, const char* op);

// Like Fail(kErrRecordNotLocked, context) for a lock that another program holds: the
// conflict is expected in shared use, so a batch run ends with exit status 1
// rather than the status of an engine fault.
bool FailInUse(std::string_view context);

// Whether an engine error code means that another program holds the file
// or a lock (exit status 1).
bool IsInUseCode(uint16_t code);

// The context tail of the tool's own messages for an unknown command.
inline constexpr std::string_view kToolName = "kelvane-db";

}  // namespace kelvane::cli
