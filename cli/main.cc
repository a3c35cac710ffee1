// kelvane-db [--csv] [COMMAND]...: a dot prompt for dBASE files.
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/line_reader.h"
#include "cli/shell.h"
#include "engine/base/errors.h"
#include "engine/os/stop_signals.h"
#include "engine/startup.h"

namespace {

// Exit status for an unknown option, returned before the engine is started.
constexpr int kUsageStatus = 2;

void Usage(std::ostream& out) {
  out << "Usage: kelvane-db [--csv] [COMMAND]...\n"
         "Runs each COMMAND in order; with none, reads commands from standard input,\n"
         "one per line. The first error ends a batch run with a non-zero status.\n"
         "Type HELP for the commands.\n";
}

}  // namespace

// Parses the whole command line before the engine starts, so --help and an unknown option return
// without touching it. Then one of three sources feeds the same shell: the arguments, a
// descriptor, or the line editor.
int main(int argc, char** argv) {
  kelvane::cli::ShellOptions options;
  std::vector<std::string> commands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!options_done && std::strcmp(a, "--") == 0) {
      // Lets a command that itself starts with two dashes follow as an argument.
      options_done = true;
    } else if (!options_done && std::strcmp(a, "--csv") == 0) {
      options.csv = true;
    } else if (!options_done && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
      Usage(std::cout);
      return 0;
    } else if (!options_done && a[0] == '-' && a[1] == '-') {
      std::cerr << "kelvane-db: unknown option " << a << '\n';
      Usage(std::cerr);
      return kUsageStatus;
    } else {
      // The first command also ends the options: in kelvane-db LIST --csv the second word is run
      // as a command.
      options_done = true;
      commands.emplace_back(a);
    }
  }

  kelvane::StartEngine();
  kelvane::ShowErrorsOff();  // the shell reports errors itself
  // A stop signal ends the run after the command in progress, through the
  // ordinary close of every table.
  kelvane::os::InstallStopSignals();
  // Depends on the error stream alone, so progress still shows when standard output goes to a
  // file.
  options.progress = ::isatty(STDERR_FILENO) != 0;
  kelvane::cli::Shell shell(options, std::cout, std::cerr);
  int status;
  if (!commands.empty()) {
    status = shell.RunCommands(commands);
  } else if (::isatty(STDIN_FILENO) == 0) {
    std::unique_ptr<kelvane::cli::LineReader> lines =
        kelvane::cli::DescriptorLines(STDIN_FILENO, nullptr);
    status = shell.RunLines(*lines, false);
  } else {
    // A person at the terminal: line editing and history.
    std::unique_ptr<kelvane::cli::LineReader> editor =
        kelvane::cli::EditedLines(kelvane::cli::DefaultHistoryPath());
    status = shell.RunLines(*editor, true);
    std::cout << '\n';
  }
  // A stop signal overrides the shell's own status: signal 15 gives 143.
  if (int sig = kelvane::os::StopSignal()) return 128 + sig;
  return status;
}
