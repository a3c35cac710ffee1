/*
 * Takes command lines to the command table and turns what they leave in the engine's error state
 * into a message and an exit status. RunCommands and RunLines pass lines to Execute, which clears
 * the error state, runs the matching handler and hands a failure to Report; both end in Finish,
 * which closes the tables. The read lease outlives a command only when an index look-up succeeded,
 * so that the next look-up can go on with it.
 */
#include "cli/shell.h"

#include <ostream>

#include "cli/command.h"
#include "cli/line_reader.h"
#include "cli/text_args.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/os/dos_errors.h"
#include "engine/os/stop_signals.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {

namespace {
bool g_lock_conflict = false;  // set by FailInUse, read by the next report
constexpr uint16_t kExclusiveUseRequired = kErrExclusiveRequired;
}  // namespace

bool Fail(uint16_t code, std::string_view context) {
  SetError(code, context);
  return false;
}

bool NoArgs(std::string_view args, const char* op) {
  if (args.empty()) return true;
  return Fail(kErrInvalidParameter, "Unexpected text: " + std::string(args) + " [" + op + "]");
}

bool FailInUse(std::string_view context) {
  g_lock_conflict = true;
  return Fail(kErrRecordNotLocked, context);
}

bool IsInUseCode(uint16_t code) {
  return code == os::kDosSharingViolation || code == os::kDosLockViolation ||
         code == kExclusiveUseRequired;
}

Shell::Shell(ShellOptions options, std::ostream& out, std::ostream& err)
    : options_(options), out_(out), err_(err) {}

void Shell::Report(uint16_t code, const std::string& context) {
  last_error_ = code;
  // The flag gives FailInUse status 1, whatever ExitStatusFor says of its code.
  last_status_ = g_lock_conflict || IsInUseCode(code) ? 1 : ExitStatusFor(code);
  g_lock_conflict = false;
  out_.flush();
  err_ << FatalMessageText(code, context) << '\n';
  err_.flush();
}

void Shell::ReportNotices() {
  std::vector<std::string> notices = TakeNotices();
  if (notices.empty()) return;
  out_.flush();
  for (const std::string& n : notices) err_ << "Note: " << n << '\n';
  err_.flush();
}

bool Shell::Execute(std::string_view line) {
  // The carriage return goes first: Trimmed is asked for blanks and tabs only, so an empty CR LF
  // line would otherwise count as a command.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = Trimmed(line, kBlankOrTab);
  if (line.empty() || line[0] == '*') return true;
  EngineState& e = Eng();
  e.ErrCode = 0;
  e.ErrText.clear();
  // A command may flag a conflict and still succeed; clearing here keeps that from giving a later
  // error status 1.
  g_lock_conflict = false;
  std::optional<CommandMatch> match = FindCommand(AllCommands(), line);
  const bool lookup = match && match->command->index_lookup;
  if (!lookup) lease_.Release();
  bool ok;
  if (lookup && !lease_.Enter()) {
    ok = false;
  } else if (!match) {
    std::string_view rest = line;
    ok = Fail(kErrInvalidParameter, "Unknown command: " + std::string(NextWord(rest)) + " [" +
                                        std::string(kToolName) + "]");
  } else {
    ok = match->command->run(*this, match->args);
  }
  if (lookup && ok && e.ErrCode == 0) {
    lease_.Leave();
  } else {
    lease_.Release();
  }
  out_.flush();
  ReportNotices();
  // An operation may leave an error behind while answering success; the
  // error state is what counts.
  if (ok && e.ErrCode == 0) return true;
  // A handler may return false without a code; 220 then stands in, so that the report has a
  // number.
  uint16_t code = e.ErrCode != 0 ? e.ErrCode : 220;
  std::string context = TakeErrText();
  e.ErrCode = 0;
  Report(code, context);
  return false;
}

bool Shell::Finish() {
  lease_.Release();
  EngineState& e = Eng();
  // Only errors of closing count here, so an older code is dropped first.
  e.ErrCode = 0;
  CloseAll();
  ReportNotices();
  if (e.ErrCode == 0) return true;
  uint16_t code = e.ErrCode;
  std::string context = TakeErrText();
  e.ErrCode = 0;
  Report(code, context);
  return false;
}

int Shell::RunCommands(const std::vector<std::string>& commands) {
  int status = 0;
  for (const std::string& c : commands) {
    if (os::StopSignal() != 0) break;
    if (!Execute(c)) {
      // Copied now, because Finish may report a closing error and overwrite last_status_; the
      // first failure decides the exit status.
      status = last_status_;
      break;
    }
    if (quit_) break;
  }
  if (!Finish() && status == 0) status = last_status_;
  return status;
}

int Shell::RunLines(LineReader& reader, bool interactive) {
  int status = 0;
  std::string line;
  for (;;) {
    // Lines that are there already (a file, a pipe or a paste ahead of the
    // tool) go on with the lease, which stays bounded; a line still to come
    // may be long in coming, and no lease spans that wait.
    if (!reader.LineWaiting()) lease_.Reset();
    // The signal is tested again after the read, so that a line is not run when the stop came
    // during the wait.
    if (os::StopSignal() != 0 || !reader.ReadLine(interactive ? ". " : nullptr, &line) ||
        os::StopSignal() != 0) {
      break;
    }
    if (!Execute(line) && !interactive) {
      status = last_status_;
      break;
    }
    if (quit_) break;
  }
  if (!Finish() && status == 0) status = last_status_;
  return status;
}

}  // namespace kelvane::cli
