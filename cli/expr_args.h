// Expressions in command lines: a compiled expression owned for the length
// of one command (a compile error shows the text with a caret under the
// failing place), expression lists split at their top-level commas, and the
// trailing "FOR <condition>" of LIST, COUNT, COPY TO and APPEND FROM.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/base/engine_state.h"
#include "engine/expr/compiled_expr.h"
#include "engine/table/navigation.h"
#include "engine/table/read_lease.h"

namespace kelvane::cli {

class Compiled {
 public:
  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  Compiled(Compiled&& o) noexcept;
  ~Compiled();

  // Compiles the typed (UTF-8) `text` in the current table's code page; on
  // failure the error names the place with a caret, and a function name
  // written without parentheses gets the hint of FunctionNameHint
  // (cli/shown_values.h) in place of "Syntax error". A character the code
  // page cannot hold is refused before compiling.
  bool Compile(std::string_view text);
  CompiledExpr* get() const { return e_; }
  // The text as compiled: the table's bytes.
  const std::string& text() const { return text_; }

 private:
  void ShowCaret();

  CompiledExpr* e_ = nullptr;
  std::string text_;
};

// Splits at the commas that stand outside quotes and parentheses; each part
// trimmed.
std::vector<std::string_view> SplitList(std::string_view text);

// Takes a trailing "FOR <condition>" (the word FOR outside quotes and
// parentheses, in any case) off `text` and returns the condition; empty
// when there is none, kBareFor for a FOR without a condition.
std::string_view TakeFor(std::string_view& text);
inline constexpr std::string_view kBareFor = "\x01";

// Compiles a FOR condition of command `op`; false with the error set when it
// does not compile or is not logical.
bool CompileCondition(std::string_view text, Compiled* cond, const char* op);

// Whether the current record meets `cond` (true without one); false with
// ErrCode set when evaluating failed.
bool Meets(const Compiled& cond);

// What a walk runs between two batches when it has nothing to run there:
// the read lock is then kept for the whole lease.
struct NothingBetween {};

// Calls `each` for every visible record meeting `cond`: all of them from
// the top (`all`, LIST), or the current one (DISPLAY). A walk holds the read
// lock in bounded leases (ReadBatch) and runs `between` whenever it gives it
// back; `each` may visit other work areas but comes back to this one.
template <class Each, class Between>
bool ForRecords(bool all, const Compiled& cond, Each each, Between between) {
  auto one = [&]() -> bool {
    if (!Meets(cond)) return Eng().ErrCode == 0;
    return each();
  };
  if (!all) return dEOF() ? Eng().ErrCode == 0 : one();
  ReadBatch batch;
  auto next = [&] {
    if constexpr (std::is_same_v<Between, NothingBetween>) {
      return batch.Next();
    } else {
      return batch.Next(between);
    }
  };
  if (!batch.Begin() || !GoTop()) return false;
  while (!dEOF()) {
    if (!one()) return false;
    if (!SKIP(1) || !next()) return false;
  }
  return Eng().ErrCode == 0;
}

template <class Each>
bool ForRecords(bool all, const Compiled& cond, Each each) {
  return ForRecords(all, cond, each, NothingBetween{});
}

}  // namespace kelvane::cli
