/*
 * Turns the expression part of a command line into compiled expressions and tests records against
 * them. TakeFor cuts a trailing condition off the text and SplitList breaks a list at its commas,
 * both tracking quotes and parentheses with a TopLevelScan. CompileCondition passes the condition
 * to Compiled::Compile and checks its type, after which Meets evaluates it for the current record.
 * A FOR without a condition travels as kBareFor and becomes an error only in CompileCondition.
 * Failures are reported through the engine's shared ErrCode and ErrText.
 */
#include "cli/expr_args.h"

#include "cli/shell.h"
#include "cli/shown_values.h"
#include "cli/table_text.h"
#include "cli/text_args.h"
#include "engine/base/code_page.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/error_codes.h"
#include "engine/expr/expr.h"

namespace kelvane::cli {

constexpr uint16_t kExpressionError = kErrExpression;

// The source gives up its pointer; otherwise both destructors would free the same expression.
Compiled::Compiled(Compiled&& o) noexcept : e_(o.e_), text_(std::move(o.text_)) {
  o.e_ = nullptr;
}

// The pointer is null for an object that never compiled or was moved from, so FreeExpr has to
// accept null.
Compiled::~Compiled() {
  FreeExpr(e_);
}

bool Compiled::Compile(std::string_view text) {
  if (!Typed(text, "AssignExpr", &text_)) return false;
  e_ = AssignExpr(text_);
  if (e_) return true;
  // The caret is added for expression errors only; any other failure keeps the engine's own text.
  if (Eng().ErrCode == kExpressionError) ShowCaret();
  return false;
}

// "Error in expression : <message>" then the text and a caret line.
void Compiled::ShowCaret() {
  std::string message = Eng().ErrText;
  // Only the first line of the engine's message is kept, because the text and caret lines are
  // built anew below.
  size_t end = message.find("\r\n");
  if (end != std::string::npos) message.resize(end);
  if (std::string hint = FunctionNameHint(text_); !hint.empty())
    message = "Error in expression : " + hint;
  int pos = LastCompileErrorPosition();
  if (pos < 0) pos = 0;
  // The caret stands under a character, however many bytes it takes.
  const std::string_view before = std::string_view(text_).substr(0, static_cast<size_t>(pos));
  const size_t column = Utf8Length(ToUtf8(before, CurrentCodePage()));
  Eng().ErrText = message + "\n  " + Shown(text_) + "\n  " + std::string(column, ' ') +
                  "^\n [AssignExpr]";  // kept whole: the caret line must not be cut
}

std::vector<std::string_view> SplitList(std::string_view text) {
  std::vector<std::string_view> parts;
  // The scan carries state from one character to the next, so it must see each of them in order.
  // That is why AtTopLevel stands first in the conditions here and in TakeFor.
  TopLevelScan scan;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (scan.AtTopLevel(text[i]) && text[i] == ',') {
      parts.push_back(Trimmed(text.substr(start, i - start), kBlankOrTab));
      start = i + 1;
    }
  }
  // The last part has no comma after it. Empty text therefore gives one empty part, and "a,,b"
  // gives three.
  parts.push_back(Trimmed(text.substr(start), kBlankOrTab));
  return parts;
}

std::string_view TakeFor(std::string_view& text) {
  TopLevelScan scan;
  for (size_t i = 0; i < text.size(); ++i) {
    // FOR must stand as a word of its own, so FORMAT does not match, and the first match wins.
    // "NAME FOR AGE > 3" returns "AGE > 3" and leaves "NAME" in text.
    if (scan.AtTopLevel(text[i]) && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t') &&
        i + 3 <= text.size() && UpperAscii(text.substr(i, 3)) == "FOR" &&
        (i + 3 == text.size() || text[i + 3] == ' ' || text[i + 3] == '\t')) {
      std::string_view cond = Trimmed(text.substr(i + 3), kBlankOrTab);
      text = Trimmed(text.substr(0, i), kBlankOrTab);
      return cond.empty() ? kBareFor : cond;
    }
  }
  return {};
}

bool CompileCondition(std::string_view text, Compiled* cond, const char* op) {
  if (text == kBareFor)
    return Fail(kErrInvalidParameter, std::string("FOR needs a condition [") + op + "]");
  if (!cond->Compile(text)) return false;
  if (cond->get()->resultType != 'L') {
    return Fail(kErrInvalidParameter,
                "Not a logical condition: " + std::string(text) + " [" + op + "]");
  }
  return true;
}

bool Meets(const Compiled& cond) {
  // An object without an expression stands for "no condition", so every record passes.
  if (!cond.get()) return true;
  const bool yes = EvaluateLogical(cond.get());
  // ErrCode is read after evaluating. A caller that gets false must look at ErrCode to tell a
  // failure from a record that does not match, as ForRecords does.
  return yes && Eng().ErrCode == 0;
}

}  // namespace kelvane::cli
