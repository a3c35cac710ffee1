// HELP and QUIT.
#include <algorithm>
#include <ostream>
#include <string>

#include "cli/command.h"
#include "cli/shell.h"

namespace kelvane::cli {
namespace {

bool Help(Shell& shell, std::string_view args) {
  if (!NoArgs(args, "HELP")) return false;
  size_t width = 0;
  // A first pass finds the longest usage text, so the second can line up the help column. Both
  // must walk the same list: width is then at least every usage size and the unsigned subtraction
  // cannot wrap. With width 20, a usage of 4 gets 18 spaces.
  for (const Command& c : AllCommands()) width = std::max(width, c.usage.size());
  std::ostream& out = shell.out();
  out << "Commands (keywords in any case, shortened to four letters or more):\n";
  for (const Command& c : AllCommands()) {
    out << "  " << c.usage << std::string(width - c.usage.size() + 2, ' ') << c.help << '\n';
  }
  return true;
}

bool Quit(Shell& shell, std::string_view args) {
  if (!NoArgs(args, "QUIT")) return false;
  // Only leaves a request with the shell; no table is closed in this handler.
  shell.RequestQuit();
  return true;
}

}  // namespace

CommandList ShellCommands() {
  return {
      {{"HELP"}, 4, Help, "HELP", "list the commands"},
      {{"QUIT"}, 4, Quit, "QUIT", "close every table and end"},
  };
}

}  // namespace kelvane::cli
