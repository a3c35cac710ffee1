#include "cli/line_reader.h"

#include <editline/readline.h>

#include <cstdlib>

#include "engine/base/engine_state.h"

namespace kelvane::cli {
namespace {

class StreamReader final : public LineReader {
 public:
  StreamReader(std::istream& in, std::ostream* out) : in_(in), out_(out) {}
  bool ReadLine(const char* prompt, std::string* line) override {
    if (out_ && prompt) *out_ << prompt << std::flush;
    if (std::getline(in_, *line)) return true;
    if (out_) *out_ << '\n';
    return false;
  }

 private:
  std::istream& in_;
  std::ostream* out_;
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

 private:
  std::string history_;
};

}  // namespace

std::unique_ptr<LineReader> StreamLines(std::istream& in, std::ostream* out) {
  return std::make_unique<StreamReader>(in, out);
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
