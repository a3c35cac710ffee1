// Where the shell's lines come from: a descriptor (standard input as a pipe
// or a file), or, when standard input is a terminal, libedit's line editor with
// the cursor keys, history (up and down arrows) and a history file in the
// user's home directory (~/.kelvane_db_history, the last kHistoryLines).
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace kelvane::cli {

class LineReader {
 public:
  virtual ~LineReader() = default;
  // The next line without its line end, after showing `prompt` (if any);
  // false at the end of input.
  virtual bool ReadLine(const char* prompt, std::string* line) = 0;
  // Whether the next line (or the end of input) is there already, so that
  // ReadLine returns without waiting for it.
  virtual bool LineWaiting() = 0;
};

// Lines read from descriptor `fd`; the prompt is written to `out` (nothing
// when null).
std::unique_ptr<LineReader> DescriptorLines(int fd, std::ostream* out);

// The line editor on the terminal of standard input; keeps the history file
// `history_path` (none when empty) from one run to the next.
std::unique_ptr<LineReader> EditedLines(const std::string& history_path);

// ~/.kelvane_db_history from HOME; empty when HOME is not set.
std::string DefaultHistoryPath();

inline constexpr int kHistoryLines = 500;

}  // namespace kelvane::cli
