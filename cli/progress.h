// Progress of long commands (INDEX ON, REINDEX, PACK, COPY TO, APPEND FROM)
// on a terminal: one line on the error stream, "<what> <done> of <total>",
// rewritten in place at most a few times a second and wiped at the end.
// Nothing is written when the error stream is no terminal, for short runs,
// or before the command has run for half a second.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace kelvane::cli {

class Shell;

class Progress {
 public:
  // `total` 0: the number is not known ("<what> <done>").
  Progress(Shell& shell, std::string what, int64_t total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  void Step(int64_t done);
  // For a command that runs in one engine call: shows "<what> ..." at once
  // when the table is big enough to take a while.
  void Announce();

 private:
  static constexpr int64_t kSmallRun = 2000;    // records: too quick to show
  static constexpr uint32_t kFirstTicks = 9;    // about half a second
  static constexpr uint32_t kBetweenTicks = 4;  // about a fifth of a second

  void Show(const std::string& line);

  std::ostream* err_ = nullptr;  // null: nothing is shown
  std::string what_;
  int64_t total_;
  uint32_t start_ = 0, last_ = 0;
  size_t shown_ = 0;  // characters on the line now
};

}  // namespace kelvane::cli
