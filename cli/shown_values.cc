/*
 * Turns fields and evaluated expressions into the text shown to the user or written as CSV.
 * ShownFieldText reads the current record directly, while ShownValue works from the result of a
 * compiled expression and asks ShapeOf for the width and decimals of a number. ShapeOf relies on
 * DisplayDecimals, which walks the postfix code without computing the value. FunctionNameHint
 * stands apart and scans only the source text.
 */
#include "cli/shown_values.h"

#include <algorithm>
#include <vector>

#include "cli/text_args.h"
#include "engine/base/conversions.h"
#include "engine/base/engine_state.h"
#include "engine/base/errors.h"
#include "engine/expr/dates.h"
#include "engine/expr/expr.h"
#include "engine/expr/scanner.h"
#include "engine/memo/memo_reader.h"
#include "engine/table/dbf_layout.h"
#include "engine/table/fields.h"
#include "engine/table/work_area.h"
#include "engine/table/work_areas.h"

namespace kelvane::cli {
namespace {

constexpr int kFunctionWidth = 10;  // dBASE's width for a number a function returns

bool IsNumericType(char type) {
  return type == 'N' || type == 'F';
}

// The memo block number field k of the current record holds.
int32_t MemoBlock(int k) {
  const uint8_t* p = FieldAddress(k);
  return p ? static_cast<int32_t>(dbf::Get32(p)) : 0;
}

// Decimals of each value of the postfix code, as the header says; -1 for
// values that are not numbers.
int DisplayDecimals(const CompiledExpr* e) {
  // Mirrors the evaluation stack: an operator takes its argCount values off and puts back one that
  // carries only decimals. datum is set for constants alone, because the field operators need the
  // number stored in it. A field with 2 decimals is a datum holding k, then kFieldN, which
  // replaces it by {2, nullptr}.
  struct Value {
    int decimals;
    const SItem* datum;
  };
  std::vector<Value> stack;
  auto field_decimals = [](const WorkArea* area, uint16_t k) {
    // Field numbers start at 1; the 0 passed when no datum is at hand gives 0 decimals.
    if (!area || k < 1 || k > area->Dbf.Fields.size()) return 0;
    return static_cast<int>(area->Dbf.Fields[k - 1].Dec);
  };
  for (const SItem& s : e->sStack) {
    if (s.opcode == op::kEnd) break;
    if (s.opcode == op::kDatum) {
      stack.push_back({s.type == kTypeN ? e->decimals : -1, &s});
      continue;
    }
    const size_t n = std::min<size_t>(s.argCount, stack.size());
    std::vector<Value> args(stack.end() - static_cast<std::ptrdiff_t>(n), stack.end());
    stack.resize(stack.size() - n);
    int d = -1;
    switch (s.opcode) {
      case op::kFieldN:
        d = field_decimals(CurrentWorkArea(), args[0].datum ? args[0].datum->value.word : 0);
        break;
      case op::kAliasN:
        d = field_decimals(n == 2 && args[1].datum ? AreaAt(args[1].datum->value.word) : nullptr,
                           args[0].datum ? args[0].datum->value.word : 0);
        break;
      case op::kRecno:
      case op::kReccount:
      case op::kLen:
      case op::kAt:
      case op::kAsc:
      case op::kDay:
      case op::kMonth:
      case op::kYear:
      case op::kDow:
      case op::kInt:
      case op::kMod:
      case op::kSubDD:
        d = 0;
        break;
      case op::kAbs:
      case op::kNeg:
      case op::kRound:
        d = n > 0 ? args[0].decimals : e->decimals;
        break;
      case op::kMax:
      case op::kMin:
        // MAX of a value with 2 decimals and one with 0 shows 2, so neither operand loses digits.
        d = n == 2 ? std::max(args[0].decimals, args[1].decimals) : e->decimals;
        break;
      case op::kAddNN:
      case op::kSubNN:
      case op::kMul:
      case op::kDiv:
      case op::kPow:
      case op::kVal:
        d = e->decimals;
        break;
      default:
        break;
    }
    stack.push_back({d, nullptr});
  }
  // An empty stack, or -1 on top, falls back to the compiler's decimals.
  return stack.empty() || stack.back().decimals < 0 ? e->decimals : stack.back().decimals;
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

bool ShownFieldText(int k, bool csv, bool whole_memo, std::string* text) {
  const char type = FieldType(k);
  if (type == 'M' && (whole_memo || csv)) {
    if (!ReadMemoBytes(MemoBlock(k), text)) return false;
    // On the terminal a memo's lines end as the terminal's lines do.
    if (!csv) {
      std::string lines;
      for (size_t i = 0; i < text->size(); ++i) {
        // Only a carriage return right before a line feed is dropped; a lone one stays in the
        // text.
        if ((*text)[i] != '\r' || i + 1 >= text->size() || (*text)[i + 1] != '\n')
          lines += (*text)[i];
      }
      *text = lines;
    }
    return true;
  }
  if (type == 'M') {
    *text = MemoBlock(k) != 0 ? kMemoShown : kNoMemoShown;
    // MemoBlock answers 0 both for no memo and for a field it could not reach; the error state
    // tells them apart.
    return Eng().ErrCode == 0;
  }
  if (!FieldText(k, *text)) return false;
  if (type == 'L') {
    const bool yes = *text == std::string(1, kShownTrue);
    *text = csv ? (yes ? "T" : "F") : (yes ? ".T." : ".F.");
  } else if (csv && IsNumericType(type)) {
    *text = std::string(Trimmed(*text, kBlankOrTab));
  } else if (csv && type == 'D') {
    // A blank date is an empty field, not the blank pattern of the format.
    *text = RTrim(*text);
    if (text->find_first_of("0123456789") == std::string::npos) text->clear();
  } else if (csv) {
    *text = RTrim(*text);
  }
  return true;
}

// With e->decimals 2, RECNO() has 0 decimals here and gets width 10; when e->decimals is 0
// already, the compiled width stays.
NumberShape ShapeOf(const CompiledExpr* e) {
  NumberShape shape{e->width, DisplayDecimals(e)};
  // A count has no width of its own; dBASE shows it in ten places.
  if (shape.decimals == 0 && e->decimals != 0) shape.width = kFunctionWidth;
  return shape;
}

std::string ShownValue(const CompiledExpr* e, bool csv) {
  std::string t;
  switch (e->resultType) {
    case 'C':
    case 'M':
      t = ResultText(e);
      return csv ? RTrim(t) : t;
    case 'N': {
      const NumberShape shape = ShapeOf(e);
      t = NumberToText(ResultNumber(e), shape.width, shape.decimals);
      return csv ? std::string(Trimmed(t, kBlankOrTab)) : t;
    }
    case 'D': {
      const int32_t day = static_cast<int32_t>(ResultNumber(e));
      if (csv && day == 0) return "";
      return DisplayText(day);
    }
    default: {
      // Any other result type is read as a logical, a 16-bit word where nonzero is true; a missing
      // result shows as false.
      const bool yes = e->result && *static_cast<const uint16_t*>(e->result);
      return csv ? (yes ? "T" : "F") : (yes ? ".T." : ".F.");
    }
  }
}

std::string FunctionNameHint(std::string_view text) {
  QuoteScan quotes;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quotes.Outside(c)) continue;
    // A word may not start after "." or ">", which leaves out .AND. and the NAME of A->NAME. The
    // test of the character before also keeps AME from counting as a word once N was refused.
    if (!IsNameChar(c) ||
        (i > 0 && (IsNameChar(text[i - 1]) || text[i - 1] == '.' || text[i - 1] == '>'))) {
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsNameChar(text[end])) ++end;
    const std::string word = UpperAscii(text.substr(i, end - i));
    size_t next = end;
    while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
    const bool called = next < text.size() && text[next] == '(';
    const bool function = *expr::FunctionName(expr::KeywordToken(word, nullptr)) != 0;
    // A field of the same name wins over the function; without a table there are no fields to ask
    // for, so the name alone decides.
    if (function && !called && (!CurrentWorkArea() || FieldNo(word) == 0)) {
      return word + " is a function: write " + word + "()";
    }
    // Skips the rest of the word; name characters are never quote marks, so the quote scan stays
    // in step.
    i = end - 1;
  }
  return {};
}

}  // namespace kelvane::cli
