/*
 * Shows a counter line on the shell's status stream, with err_ deciding whether anything is
 * written: the constructor sets it only for an unknown total or one of at least kSmallRun, and
 * Step and Announce do nothing while it is null.
 */
#include "cli/progress.h"

#include "cli/shell.h"
#include "engine/base/engine_state.h"

namespace kelvane::cli {

Progress::Progress(Shell& shell, std::string what, int64_t total)
    : what_(std::move(what)), total_(total) {
  if (shell.options().progress && (total == 0 || total >= kSmallRun)) err_ = &shell.status();
  start_ = last_ = Eng().Fs->Ticks();
}

Progress::~Progress() {
  // shown_ is above 0 only after Show has run, which needs err_, so the pointer is not null here.
  if (shown_ > 0) *err_ << '\r' << std::string(shown_, ' ') << '\r' << std::flush;
}

void Progress::Show(const std::string& line) {
  *err_ << '\r' << line;
  if (line.size() < shown_) *err_ << std::string(shown_ - line.size(), ' ');
  *err_ << std::flush;
  shown_ = std::max(shown_, line.size());
}

void Progress::Step(int64_t done) {
  if (!err_) return;
  const uint32_t now = Eng().Fs->Ticks();
  if (now - start_ < kFirstTicks || now - last_ < kBetweenTicks) return;
  last_ = now;
  std::string line = what_ + " " + std::to_string(done);
  if (total_ > 0) line += " of " + std::to_string(total_);
  Show(line);
}

void Progress::Announce() {
  if (err_) Show(what_ + " ...");
}

}  // namespace kelvane::cli
