#include "cli/line_reader.h"

#include <editline/readline.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "engine/base/engine_state.h"
#include "engine/os/stop_signals.h"

namespace kelvane::cli {
namespace {

// Reads the descriptor itself, so that it can tell whether a whole line is
// there before asking for it.
class DescriptorReader final : public LineReader {
 public:
  DescriptorReader(int fd, std::ostream* out) : fd_(fd), out_(out) {}
  bool ReadLine(const char* prompt, std::string* line) override {
    if (out_ && prompt) *out_ << prompt << std::flush;
    for (;;) {
      if (TakeLine(line)) return true;
      if (at_end_) break;
      Fill();
    }
    if (start_ < buf_.size()) {  // the last line has no line end
      line->assign(buf_, start_);
      buf_.clear();
      start_ = scanned_ = 0;
      return true;
    }
    if (out_) *out_ << '\n';
    return false;
  }
  bool LineWaiting() override {
    while (buf_.find('\n', scanned_) == std::string::npos && !at_end_) {
      scanned_ = buf_.size();
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) != 1) return false;
      Fill();  // does not wait: there is something to read, or the end
    }
    return true;
  }

 private:
  bool TakeLine(std::string* line) {
    const size_t nl = buf_.find('\n', scanned_);
    if (nl == std::string::npos) {
      scanned_ = buf_.size();
      return false;
    }
    line->assign(buf_, start_, nl - start_);
    start_ = scanned_ = nl + 1;
    if (start_ > kChunk) {  // drop what was taken now and then, not every line
      buf_.erase(0, start_);
      start_ = scanned_ = 0;
    }
    return true;
  }
  // One read. The end of input, a read error and a stop signal (which
  // interrupts a waiting read) all end the input.
  void Fill() {
    char chunk[kChunk];
    ssize_t n;
    do {
      n = ::read(fd_, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR && os::StopSignal() == 0);
    if (n <= 0) {
      at_end_ = true;
      return;
    }
    buf_.append(chunk, static_cast<size_t>(n));
  }

  static constexpr size_t kChunk = 65536;
  int fd_;
  std::ostream* out_;
  std::string buf_;
  size_t start_ = 0;    // where the next line starts in buf_
  size_t scanned_ = 0;  // buf_ holds no line end before here (from start_ on)
  bool at_end_ = false;
};

class EditReader final : public LineReader {
 public:
  explicit EditReader(std::string history) : history_(std::move(history)) {
    rl_readline_name = "kelvane-db";
    using_history();
    stifle_history(kHistoryLines);
    if (!history_.empty()) read_history(history_.c_str());
  }
  ~EditReader() override {
    if (!history_.empty()) {
      write_history(history_.c_str());
      history_truncate_file(history_.c_str(), kHistoryLines);
    }
  }
  bool ReadLine(const char* prompt, std::string* line) override {
    char* text = readline(prompt ? prompt : "");
    if (!text) return false;
    line->assign(text);
    std::free(text);
    if (line->find_first_not_of(" \t") != std::string::npos) add_history(line->c_str());
    return true;
  }
  // Between two lines the terminal is in its ordinary mode, where input
  // becomes readable a whole line at a time (a pasted batch of commands).
  bool LineWaiting() override {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }

 private:
  std::string history_;
};

}  // namespace

std::unique_ptr<LineReader> DescriptorLines(int fd, std::ostream* out) {
  return std::make_unique<DescriptorReader>(fd, out);
}

std::unique_ptr<LineReader> EditedLines(const std::string& history_path) {
  return std::make_unique<EditReader>(history_path);
}

std::string DefaultHistoryPath() {
  const std::string home = Eng().Fs->GetEnv("HOME");
  if (home.empty()) return {};
  return home + "/.kelvane_db_history";
}

}  // namespace kelvane::cli
